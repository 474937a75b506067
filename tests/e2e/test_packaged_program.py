#!/usr/bin/python3
"""The program as the Debian package installs it starts as the built one
does: the About box, then the main window and the keyboard-layout window;
File, Exit ends it."""

from velmora_e2e import Velmora, check_equal, exit_with


def scenario(session, binary, output):
    app = Velmora(session, binary).start()
    app.click_into_text()
    app.exit()
    check_equal(app.program.wait_exit(), 0, "exit status of the packaged program")


if __name__ == "__main__":
    exit_with(scenario)
