#!/usr/bin/python3
"""Builds the Debian package of a build folder and unpacks it into a folder
as dpkg would install it (dpkg-deb -x), for the scenario that starts the
packaged program."""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--root", required=True, help="folder to unpack into (emptied first)")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    shutil.rmtree(args.root, ignore_errors=True)
    out = tempfile.mkdtemp(prefix="velmora-deb-")
    try:
        result = subprocess.run(["cpack", "-G", "DEB", "-B", out,
                                 "--config", os.path.join(build_dir, "CPackConfig.cmake")],
                                cwd=build_dir, capture_output=True, text=True)
        debs = glob.glob(os.path.join(out, "*.deb"))
        if result.returncode != 0 or len(debs) != 1:
            print(result.stdout + result.stderr)
            print("FAILED: cpack made no package")
            return 1
        subprocess.run(["dpkg-deb", "-x", debs[0], args.root], check=True)
        print(f"unpacked {os.path.basename(debs[0])} into {args.root}")
        return 0
    finally:
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
