#!/usr/bin/python3
"""`cmake --install` into a fresh prefix puts exactly the program, its menu
entry and its icons in place, and the menu entry is one desktops accept."""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
EXPECTED = {
    "bin/velmora",
    "share/applications/velmora.desktop",
    "share/icons/hicolor/scalable/apps/velmora.svg",
} | {f"share/icons/hicolor/{n}x{n}/apps/velmora.png" for n in ICON_SIZES}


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
        return problems
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    if not shutil.which("desktop-file-validate"):
        print("desktop-file-validate is missing (./scripts/setup.sh installs it)")
        return 1
    problems = check(args.build_dir)
    for p in problems:
        print("FAILED: " + p)
    if not problems:
        print("passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
