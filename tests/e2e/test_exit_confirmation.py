#!/usr/bin/python3
"""Exit on a modified document asks in the real confirmation box: Escape
cancels and the program goes on with its document; No ends it unsaved."""

import os

from velmora_e2e import CONFIRM_TITLE, Failure, Velmora, check_equal, exit_with, wait_until


def scenario(session, binary, output):
    # Nothing typed: Exit asks nothing.
    app = Velmora(session, binary).start()
    app.click_into_text()
    app.exit()
    wait_until(lambda: not app.program.running() or session.windows_named(CONFIRM_TITLE),
               "the program to exit")
    if app.program.running():
        raise Failure("Exit asked whether to save a document that was not changed")
    check_equal(app.program.wait_exit(), 0, "exit status of an unchanged document's Exit")

    app = Velmora(session, binary).start()
    app.click_into_text()
    session.tap("k")

    app.exit()
    box = session.find_window(CONFIRM_TITLE)
    session.wait_active(box, "the confirmation box")
    session.tap("Escape")
    session.wait_window_gone(CONFIRM_TITLE)
    session.wait_active(app.main, "the main window")
    if not app.program.running():
        raise Failure("Cancel in the confirmation box ended the program")

    app.exit()
    box = session.find_window(CONFIRM_TITLE)
    session.wait_active(box, "the confirmation box")
    session.tap("n")
    check_equal(app.program.wait_exit(), 0, "exit status after No")
    saved = [f for f in os.listdir(output) if not f.endswith(".log")]
    check_equal(saved, [], "files written after No")


if __name__ == "__main__":
    exit_with(scenario)
