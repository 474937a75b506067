"""Harness for the end-to-end tests: the real velmora binary on its own Xvfb
display with the openbox window manager, driven only through the X server as
a person would drive it: key presses and releases in a real order, held keys
that the server auto-repeats, mouse moves and clicks.

A scenario is a function scenario(session, velmora_binary, output_dir), run
by exit_with(): it parses the command line, starts the display, runs the
scenario and on failure keeps a screenshot and the program's output in the
scenario's output folder. Velmora wraps the program and the commands the
scenarios give it; rtf_text reads back what it saved.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

APP_TITLE = "Velmora 6 for Windows 95"
ABOUT_TITLE = "Velmora 6 For Windows - Tamil Word Processor"
LAYOUT_TITLE = "Velmora Keyboard Layout - The FASTEST Tamil Keyboard - Designed by Orvalin"
CONFIRM_TITLE = "Confirm"

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024
# The main window's toolbar, under the menu bar; the ruler follows it.
SPEEDBAR_HEIGHT = 32

# X auto-repeat settings the held-key scenarios rely on.
REPEAT_DELAY_MS = 250
REPEAT_RATE_HZ = 30

TIMEOUT = 15.0
TOOLS = ("Xvfb", "openbox", "xdotool", "xset", "xprop", "xwininfo", "import")


class Failure(Exception):
    """A check of a scenario failed."""


def main_window_title(document="Untitled"):
    return f"{document} - {APP_TITLE}"


def wait_until(condition, what, timeout=TIMEOUT, interval=0.02):
    """Polls condition until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}:\n  expected {expected!r}\n  actual   {actual!r}")


class Picture:
    """An RGB screenshot."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


class Program:
    """The velmora process."""

    def __init__(self, process, log_path):
        self.process = process
        self.log_path = log_path

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=TIMEOUT):
        wait_until(lambda: not self.running(), "the program to exit", timeout)
        return self.process.returncode

    def stop(self):
        if self.running():
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Session:
    """One X display with a window manager, and the X tools to drive it."""

    def __init__(self, output_dir):
        self.output_dir = output_dir
        self.home = tempfile.mkdtemp(prefix="velmora-e2e-home-")
        self._processes = []
        self.program = None
        self.display = None
        self.env = None
        self._start_display()

    # --- set-up and tear-down -------------------------------------------

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        # Xvfb picks a free display number itself and writes it to the pipe.
        self._start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                     f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp", "-noreset"],
                    "xvfb.log", pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start (see xvfb.log)")
        self.display = ":" + number

        # The program runs with a home of its own so nothing of the user's
        # (or of an earlier run) is read or changed.
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_RUNTIME_DIR": self.home,
            "DISPLAY": self.display,
            "LANG": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
        }
        self._start(["openbox", "--sm-disable"], "openbox.log", env=self.env)
        wait_until(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                  check=False),
                   "the window manager")
        self.x("xset", "r", "on")
        self.x("xset", "r", "rate", str(REPEAT_DELAY_MS), str(REPEAT_RATE_HZ))
        if "auto repeat:  on" not in self.x("xset", "q"):
            raise Failure("X auto-repeat could not be switched on")

    def _start(self, args, log_name, **popen_args):
        """Starts a process of the session, its output into a log file."""
        with open(os.path.join(self.output_dir, log_name), "wb") as log:
            process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, **popen_args)
        self._processes.append(process)
        return process

    def close(self):
        if self.program:
            self.program.stop()
        for p in reversed(self._processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def start_velmora(self, binary):
        log_path = os.path.join(self.output_dir, "velmora.log")
        with open(log_path, "wb") as log:
            process = subprocess.Popen([binary], env=self.env, cwd=self.output_dir,
                                       stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT)
        self.program = Program(process, log_path)
        return self.program

    # --- X tools ----------------------------------------------------------

    def x(self, *args, check=True):
        """Runs an X client on this display; returns its output."""
        result = subprocess.run(args, env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def xdotool(self, *args):
        return self.x("xdotool", *args)

    def screenshot(self, name):
        path = os.path.join(self.output_dir, name)
        self.x("import", "-window", "root", path, check=False)
        return path

    # --- windows ----------------------------------------------------------

    def windows_named(self, title):
        """Ids of the visible windows whose title is exactly title."""
        pattern = "^" + re.escape(title) + "$"
        out = self.x("xdotool", "search", "--onlyvisible", "--name", pattern, check=False)
        return [int(w) for w in out.split()]

    def find_window(self, title, timeout=TIMEOUT):
        """Waits for a visible window of that exact title; returns its id."""
        return wait_until(lambda: (self.windows_named(title) or [None])[0],
                          f'the window "{title}"', timeout)

    def wait_window_gone(self, title, timeout=TIMEOUT):
        wait_until(lambda: not self.windows_named(title), f'the window "{title}" to close',
                   timeout)

    def viewable(self, window):
        out = self.x("xwininfo", "-id", str(window), check=False)
        return "IsViewable" in out

    def wait_closed(self, window, what):
        wait_until(lambda: not self.viewable(window), f"{what} to close")

    def active_window(self):
        out = self.x("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out else None

    def wait_active(self, window, what):
        wait_until(lambda: self.active_window() == window, f"{what} to be active")

    def activate(self, window, what):
        self.xdotool("windowactivate", "--sync", str(window))
        self.wait_active(window, what)

    def geometry(self, window):
        """(x, y, width, height) of a window's client area on the screen.
        (xwininfo, since xdotool's getwindowgeometry counts the window
        manager's frame twice.)"""
        out = self.x("xwininfo", "-id", str(window))
        values = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(-?\d+)\s*$", out, re.M))
        return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                               "Width", "Height"))

    def capture(self, window):
        """The window's pixels as a Picture."""
        data = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                              env=self.env, capture_output=True, check=True).stdout
        magic, width, height, maximum, pixels = data.split(maxsplit=4)
        if magic != b"P6" or maximum != b"255":
            raise Failure("unexpected screenshot format")
        return Picture(int(width), int(height), pixels)

    # --- keyboard -----------------------------------------------------------

    def tap(self, *keys):
        """Presses and releases each key in turn, one after the other."""
        args = []
        for key in keys:
            args += ["keydown", key, "keyup", key]
        self.xdotool(*args)

    def chord(self, modifiers, key):
        """Holds the modifiers, taps key, then lets the modifiers go in reverse
        order: the order in which a person's fingers leave the keys."""
        if isinstance(modifiers, str):
            modifiers = [modifiers]
        args = []
        for m in modifiers:
            args += ["keydown", m]
        args += ["keydown", key, "keyup", key]
        for m in reversed(modifiers):
            args += ["keyup", m]
        self.xdotool(*args)

    def hold(self, key, repeats):
        """Holds key down long enough for the X server to auto-repeat it
        about `repeats` times, then releases it."""
        seconds = REPEAT_DELAY_MS / 1000 + repeats / REPEAT_RATE_HZ
        self.xdotool("keydown", key)
        try:
            time.sleep(seconds)
        finally:
            self.xdotool("keyup", key)

    def type_text(self, text):
        """Types literal text, as into a dialog's line edit."""
        self.xdotool("type", "--delay", "8", "--", text)

    # --- mouse --------------------------------------------------------------

    # Pointer moves go without --sync, which waits for ever when the pointer
    # is already there; the server carries out the move before the click.
    def click(self, x, y):
        self.xdotool("mousemove", str(x), str(y), "click", "1")

    def drag(self, x0, y0, x1, y1, steps=6):
        """Presses the left button at (x0, y0), moves to (x1, y1) in steps and
        releases it there."""
        args = ["mousemove", str(x0), str(y0), "mousedown", "1"]
        for i in range(1, steps + 1):
            args += ["mousemove", str(x0 + (x1 - x0) * i // steps),
                     str(y0 + (y1 - y0) * i // steps)]
        args += ["mouseup", "1"]
        self.xdotool(*args)


class Velmora:
    """The program on the screen: its start-up and the commands the
    scenarios use, each done the way a user does it."""

    def __init__(self, session, binary):
        self.session = session
        self.program = session.start_velmora(binary)
        self.main = None
        self.layout = None

    def start(self):
        """Closes the About box with Enter and waits for the main window,
        maximised, and the keyboard-layout window in front of it."""
        s = self.session
        about = s.find_window(ABOUT_TITLE)
        s.wait_active(about, "the About box")
        if s.windows_named(main_window_title()):
            raise Failure("the main window is shown before the About box is closed")
        s.tap("Return")
        s.wait_window_gone(ABOUT_TITLE)
        self.main = s.find_window(main_window_title())
        self.layout = s.find_window(LAYOUT_TITLE)
        s.wait_active(self.layout, "the keyboard-layout window")
        state = s.x("xprop", "-id", str(self.main), "_NET_WM_STATE")
        if "_NET_WM_STATE_MAXIMIZED_VERT" not in state or "_NET_WM_STATE_MAXIMIZED_HORZ" not in state:
            raise Failure(f"the main window is not maximised: {state.strip()}")
        return self

    @property
    def client(self):
        return self.session.geometry(self.main)

    def click_into_text(self):
        """Clicks into the editor, well under the ruler and left of the
        centred keyboard-layout window."""
        x, y, _, _ = self.client
        self.session.click(x + 60, y + 160)
        self.session.wait_active(self.main, "the main window")

    def menu(self, menu_letter, item_letter):
        """Opens a menu of the menu bar with Alt and its letter, then chooses
        an item by its accelerator letter."""
        self.session.chord("alt", menu_letter)
        self.session.tap(item_letter)

    def wait_caption(self, document):
        """Waits for the caption to name the document (a file name)."""
        self.main = self.session.find_window(main_window_title(document))

    def wait_dialog(self, seen=()):
        """Waits for a window other than the main and keyboard-layout windows
        and those seen (a file dialog, a message box) to become active;
        returns its id."""
        s = self.session

        def new_active_window():
            w = s.active_window()
            return w if w not in (None, self.main, self.layout, *seen) else None
        return wait_until(new_active_window, "a dialog")

    def save_as(self, path):
        """File, Save As, the path typed into the dialog's file name field, Enter.
        Returns when the caption names the saved file."""
        s = self.session
        self.menu("f", "a")
        dialog = self.wait_dialog()
        s.chord("ctrl", "a")  # the name last chosen, if any, is replaced
        s.type_text(path)
        s.tap("Return")
        s.wait_closed(dialog, "the save dialog")
        self.wait_caption(os.path.basename(path))
        wait_until(lambda: os.path.exists(path), f"{path} to be written")

    def open_file(self, path, toggle_read_only=False):
        """File, Open on an unchanged document; in the dialog, if asked, a
        click on the read-only box's label toggles the box (the dialog keeps
        it as it was last left); then the path into the file name field,
        Enter. Returns when the caption names the file."""
        s = self.session
        s.activate(self.main, "the main window")
        self.menu("f", "o")
        dialog = self.wait_dialog()
        if s.windows_named(CONFIRM_TITLE):
            raise Failure("Open asked whether to save a document that was not changed")
        if toggle_read_only:
            # The box stands alone in the dialog's last row, at its left; its
            # label reaches well past 40 pixels in. (Its place in the Tab
            # order changes with the dialog's state, so it is not tabbed to.)
            x, y, _, height = s.geometry(dialog)
            s.click(x + 40, y + height - 22)
            s.chord("alt", "n")  # back to the file name field
        s.chord("ctrl", "a")  # the name last chosen, if any, is replaced
        s.type_text(path)
        s.tap("Return")
        s.wait_closed(dialog, "the open dialog")
        self.wait_caption(os.path.basename(path))

    def bars(self):
        """(top of the toolbar, top of the ruler) in the main window, found in
        a screenshot, since the menu bar's height is the style's: the
        toolbar's bevel along its top edge and the ruler's line 12 pixels
        into the ruler are the first two dark rows across the window that
        stand the toolbar's height plus 12 pixels apart."""
        picture = self.session.capture(self.main)
        columns = range(picture.width // 2, picture.width - 20, 4)  # clear of controls

        def dark_row(y):
            colours = [picture.pixel(x, y) for x in columns]
            first = colours[0]
            alike = sum(c == first for c in colours)
            return sum(first) < 3 * 180 and alike >= 0.95 * len(colours)

        limit = min(picture.height, 200)
        dark = {y for y in range(limit) if dark_row(y)}
        line = SPEEDBAR_HEIGHT + 12
        for y in sorted(dark):
            if y + line in dark:
                return y, y + SPEEDBAR_HEIGHT
        self.session.screenshot("bars-not-found.png")
        raise Failure(f"toolbar and ruler not found in the main window (dark rows {sorted(dark)})")

    def click_bold(self):
        """Clicks the toolbar's Bold button (25 x 25 at 380, 5 in the toolbar,
        which starts under the menu bar)."""
        x, y, _, _ = self.client
        top, _ = self.bars()
        self.session.click(x + 380 + 12, y + top + 5 + 12)

    def exit(self):
        """File, Exit."""
        self.menu("f", "x")


def run_scenario(body):
    """Runs body(session, velmora_binary, output_dir) as a test: exit code 0
    when it passes, 1 with a screenshot in the output folder when not."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--velmora", required=True, help="the program under test")
    parser.add_argument("--output", required=True, help="folder for files and screenshots")
    args = parser.parse_args()

    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("missing tools (./scripts/setup.sh installs them): " + ", ".join(missing))
        return 1
    if not os.access(args.velmora, os.X_OK):
        print(f"the program {args.velmora} is not built")
        return 1

    shutil.rmtree(args.output, ignore_errors=True)
    os.makedirs(args.output)
    session = None
    try:
        session = Session(args.output)
        body(session, args.velmora, args.output)
        print("passed")
        return 0
    except Exception as error:  # a failure or a fault of the harness: both fail the test
        traceback.print_exc()
        if session and session.display:
            print("screenshot: " + session.screenshot("failure.png"))
        if session and session.program:
            with open(session.program.log_path, errors="replace") as f:
                log = f.read().strip()
            if log:
                print("program output:\n" + log)
        print(f"FAILED: {error}")
        return 1
    finally:
        if session:
            session.close()


def exit_with(body):
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(run_scenario(body))
