#!/usr/bin/python3
"""`cmake --install` into a fresh prefix puts exactly the program, its menu
entry, its icons, its software-centre entry and its documentation in place,
and desktops and software centres accept them; `cpack -G DEB` makes a Debian
package of exactly those files under /usr, with the dependencies of the
binary, that lintian finds no error in."""

import argparse
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
APP_ID = "org.velmora.Velmora"
METAINFO = f"share/metainfo/{APP_ID}.metainfo.xml"
EXPECTED = {
    "bin/velmora",
    "share/applications/velmora.desktop",
    "share/icons/hicolor/scalable/apps/velmora.svg",
    METAINFO,
    "share/doc/velmora/copyright",
    "share/doc/velmora/changelog.gz",
    "share/man/man1/velmora.1.gz",
} | {f"share/icons/hicolor/{n}x{n}/apps/velmora.png" for n in ICON_SIZES}
# Libraries the binary links, each of which must appear among the package's
# computed dependencies.
LINKED_PACKAGES = ("libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6")


def installed_files(prefix):
    found = set()
    for folder, _, files in os.walk(prefix):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), prefix))
    return found


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    if lines[0] != "[Desktop Entry]":
        raise AssertionError(f"{path} does not start with [Desktop Entry]")
    for line in lines[1:]:
        key, _, value = line.partition("=")
        entry[key] = value
    return entry


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def project_version(build_dir):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.strip().partition("=")[2]
    raise AssertionError("CMakeCache.txt names no project version")


def check_metainfo(prefix):
    path = os.path.join(prefix, METAINFO)
    result = run(["appstreamcli", "validate", "--no-net", path])
    if result.returncode != 0:
        return ["appstreamcli validate: " + (result.stdout + result.stderr).strip()]
    text = open(path, encoding="utf-8").read()
    problems = []
    for wanted in (f"<id>{APP_ID}</id>", "<name>Velmora</name>", "<summary>", "<description>",
                   "<screenshot type=\"default\">", "<category>WordProcessor</category>",
                   "<content_rating type=\"oars-1.1\"", "velmora.desktop</launchable>"):
        if wanted not in text:
            problems.append(f"the metainfo holds no {wanted}")
    return problems


def check_package(build_dir, installed):
    """Builds the .deb into a folder of its own and checks it."""
    problems = []
    build_dir = os.path.abspath(build_dir)
    out = tempfile.mkdtemp(prefix="velmora-deb-")
    try:
        result = run(["cpack", "-G", "DEB", "-B", out,
                      "--config", os.path.join(build_dir, "CPackConfig.cmake")], cwd=build_dir)
        if result.returncode != 0:
            return [f"cpack failed: {(result.stdout + result.stderr).strip()}"]
        version = project_version(build_dir)
        debs = glob.glob(os.path.join(out, "*.deb"))
        expected_name = f"velmora_{version}_amd64.deb"
        if [os.path.basename(d) for d in debs] != [expected_name]:
            return [f"cpack made {debs}, expected one {expected_name}"]
        deb = debs[0]

        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Description"):
            fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
        for name, value in (("Package", "velmora"), ("Version", version), ("Architecture", "amd64")):
            if fields[name] != value:
                problems.append(f"package {name} is {fields[name]!r}, expected {value!r}")
        depends = {re.split(r"[ (]", d.strip())[0] for d in fields["Depends"].split(",")}
        for package in LINKED_PACKAGES:
            if package not in depends:
                problems.append(f"the package does not depend on {package}: {fields['Depends']!r}")
        if "\n" not in fields["Description"]:
            problems.append("the package has no extended description")

        # The package's files are the installed ones, under /usr.
        listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
        packaged = set()
        for line in listing:
            path = line.split(None, 5)[5]
            if not line.startswith("d"):
                packaged.add(path)
        wanted = {"./usr/" + name for name in installed}
        for name in sorted(packaged - wanted):
            problems.append(f"packaged but not installed: {name}")
        for name in sorted(wanted - packaged):
            problems.append(f"installed but not packaged: {name}")

        # Unpacked into a throwaway root: the layout, and a binary whose
        # libraries all resolve.
        root = os.path.join(out, "root")
        result = run(["dpkg-deb", "-x", deb, root])
        if result.returncode != 0:
            problems.append(f"dpkg-deb -x failed: {result.stderr.strip()}")
            return problems
        if sorted(os.listdir(root)) != ["usr"]:
            problems.append(f"the package puts {sorted(os.listdir(root))} at the root, not only usr")
        binary = os.path.join(root, "usr/bin/velmora")
        if not os.access(binary, os.X_OK):
            problems.append("usr/bin/velmora is not executable in the package")
        ldd = run(["ldd", binary]).stdout
        if "not found" in ldd:
            problems.append("libraries of the packaged binary are missing: " + ldd)
        if "not stripped" in run(["file", binary]).stdout:
            problems.append("the packaged binary is not stripped")

        result = run(["lintian", "--no-tag-display-limit", deb])
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        for line in result.stdout.splitlines():
            if line.startswith("W:"):
                print("lintian " + line)
        problems += ["lintian " + line for line in errors]
        return problems
    finally:
        shutil.rmtree(out, ignore_errors=True)


def check(build_dir):
    problems = []
    prefix = tempfile.mkdtemp(prefix="velmora-install-")
    try:
        result = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                                capture_output=True, text=True)
        print(result.stdout, end="")
        if result.returncode != 0:
            return [f"cmake --install failed: {result.stderr.strip()}"]

        found = installed_files(prefix)
        for name in sorted(found - EXPECTED):
            problems.append(f"installed but not expected: {name}")
        for name in sorted(EXPECTED - found):
            problems.append(f"expected but not installed: {name}")
        if problems:
            return problems

        binary = os.path.join(prefix, "bin/velmora")
        if not os.access(binary, os.X_OK):
            problems.append("bin/velmora is not executable")

        desktop = os.path.join(prefix, "share/applications/velmora.desktop")
        result = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        if result.returncode != 0 or result.stdout.strip():
            problems.append("desktop-file-validate: " + (result.stdout + result.stderr).strip())
        entry = desktop_entry(desktop)
        wanted = {"Type": "Application", "Name": "Velmora", "Exec": "velmora",
                  "Icon": "velmora", "Categories": "Office;WordProcessor;"}
        for key, value in wanted.items():
            if entry.get(key) != value:
                problems.append(f"desktop entry {key}={entry.get(key)!r}, expected {value!r}")
        if not entry.get("Comment"):
            problems.append("desktop entry has no Comment")
        if "MimeType" in entry:
            problems.append("desktop entry declares a MIME type, but the program opens no file "
                            "given to it")

        for n in ICON_SIZES:
            size = png_size(os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/velmora.png"))
            if size != (n, n):
                problems.append(f"the {n}x{n} icon is {size[0]}x{size[1]}")

        problems += check_metainfo(prefix)
        problems += check_package(build_dir, found)
        return problems
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    for tool in ("desktop-file-validate", "appstreamcli", "cpack", "dpkg-deb", "dpkg-shlibdeps",
                 "lintian", "file"):
        if not shutil.which(tool):
            print(f"{tool} is missing (./scripts/setup.sh installs it)")
            return 1
    problems = check(args.build_dir)
    for p in problems:
        print("FAILED: " + p)
    if not problems:
        print("passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
