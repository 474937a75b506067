#!/usr/bin/python3
"""Start-up benchmark: the time from starting the process to its first window
on the screen, for velmora (the About box) and for a minimal Qt window
program, on an Xvfb display with the openbox window manager, as the end-to-end
tests run them. The runs alternate between the two programs; the report gives
the median, the spread and the ratio, whose target is at most 1.5.

A window counts as shown when the window manager lists it in the root
window's _NET_CLIENT_LIST, which it does as it maps the window; the times are
taken from one `xprop -spy` on that list, so both programs are timed alike.
"""

import argparse
import os
import queue
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from velmora_e2e import ABOUT_TITLE, Session, wait_until  # noqa: E402

MINIMAL_TITLE = "Minimal Qt Window"
TARGET_RATIO = 1.5


class ClientListWatcher:
    """Reports each change of the window manager's list of windows, with the
    time it was seen."""

    def __init__(self, session):
        self.changes = queue.Queue()
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xprop", "-root", "-spy", "_NET_CLIENT_LIST"],
            env=session.env, stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            seen = time.monotonic()
            ids = {int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", line)}
            self.changes.put((seen, ids))

    def next_change(self, timeout):
        return self.changes.get(timeout=timeout)

    def drain(self):
        while not self.changes.empty():
            self.changes.get_nowait()

    def stop(self):
        self.process.terminate()
        self.process.wait()


def time_to_window(session, watcher, binary, title, timeout=20.0):
    """Starts binary; returns the seconds until a window titled title is
    listed, after which the program is ended and its windows are gone."""
    watcher.drain()
    known = set()
    started = time.monotonic()
    process = subprocess.Popen([binary], env=session.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while True:
            seen, ids = watcher.next_change(timeout)
            for window in ids - known:
                name = session.x("xdotool", "getwindowname", str(window), check=False).strip()
                if name == title:
                    return seen - started
            known = ids
    finally:
        process.terminate()
        process.wait()
        wait_until(lambda: not session.windows_named(title), f'"{title}" to close')


def describe(name, times):
    ms = sorted(t * 1000 for t in times)
    return (f"{name:<28} median {statistics.median(ms):7.1f} ms   "
            f"min {ms[0]:7.1f}   max {ms[-1]:7.1f}   runs {len(ms)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--velmora", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()

    output = tempfile.mkdtemp(prefix="velmora-bench-startup-")
    session = Session(output)
    watcher = ClientListWatcher(session)
    try:
        # One run of each first, unmeasured, so both start from warm caches.
        time_to_window(session, watcher, args.velmora, ABOUT_TITLE)
        time_to_window(session, watcher, args.minimal, MINIMAL_TITLE)
        velmora, minimal = [], []
        for _ in range(args.runs):
            velmora.append(time_to_window(session, watcher, args.velmora, ABOUT_TITLE))
            minimal.append(time_to_window(session, watcher, args.minimal, MINIMAL_TITLE))
    finally:
        watcher.stop()
        session.close()
        shutil.rmtree(output, ignore_errors=True)

    ratio = statistics.median(velmora) / statistics.median(minimal)
    print("Start-up, process start to first window shown (Xvfb + openbox):")
    print(describe("velmora (About box)", velmora))
    print(describe("minimal Qt window", minimal))
    verdict = "within" if ratio <= TARGET_RATIO else "OVER"
    print(f"ratio of medians {ratio:.2f} ({verdict} the target of {TARGET_RATIO})")


if __name__ == "__main__":
    main()
