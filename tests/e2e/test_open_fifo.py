#!/usr/bin/python3
"""Opening a named pipe through the real Open dialog shows the error box at
once, with no writer ever appearing, and the program goes on: the document is
as it was and a real file opens next."""

import os
import time

from velmora_e2e import APP_TITLE, Failure, Velmora, check_equal, exit_with, main_window_title


def scenario(session, binary, output):
    pipe = os.path.join(output, "pipe.rtf")
    os.mkfifo(pipe)
    letter = os.path.join(output, "letter.rtf")
    with open(letter, "wb") as f:
        f.write(b"{\\rtf1\\ansi letter\\par\n}")

    app = Velmora(session, binary).start()
    s = app.session
    s.activate(app.main, "the main window")
    app.menu("f", "o")
    dialog = app.wait_dialog()
    s.chord("ctrl", "a")
    s.type_text(pipe)
    started = time.monotonic()
    s.tap("Return")
    # The error box's caption is the application title alone.
    box = s.find_window(APP_TITLE)
    print(f"error box after {time.monotonic() - started:.2f} s")
    s.wait_active(box, "the error box")
    s.tap("Return")
    s.wait_window_gone(APP_TITLE)
    s.wait_closed(dialog, "the open dialog")
    if s.windows_named(main_window_title()) != [app.main]:
        raise Failure("the document changed its name after the failed open")
    check_equal(os.path.exists(pipe) and not os.path.isfile(pipe), True, "the pipe is still a pipe")

    app.open_file(letter)
    if not app.program.running():
        raise Failure("the program ended")


if __name__ == "__main__":
    exit_with(scenario)
