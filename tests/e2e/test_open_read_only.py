#!/usr/bin/python3
"""A file opened through the real Open dialog with its read-only box ticked
takes no typing: saved again under a new name it holds what it held. Opened
again without the tick, the same typing goes in."""

import os

import rtf_text
from velmora_e2e import Failure, Velmora, check_equal, exit_with

# Written by the test, so the scenario needs no files from elsewhere: Tamil
# glyph codes, Latin text, a bold word and a second paragraph.
SAMPLE = (b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Kelvani;}}\n"
          b"\\f0\\fs20 \\'eb\\'e1 abc {\\b bold}\\par\n"
          b"second line\\par\n}")
TYPING = ["k", "f", "space", "BackSpace", "BackSpace", "Return", "Delete"]


def content(path):
    """Each paragraph's glyph codes and which of them are bold."""
    return [(p.codes, [c.bold for c in p.chars]) for p in rtf_text.read(path).paragraphs]


def type_into_text(app):
    app.click_into_text()
    app.session.tap(*TYPING)
    app.session.chord("shift", "i")


def scenario(session, binary, output):
    sample = os.path.join(output, "sample.rtf")
    with open(sample, "wb") as f:
        f.write(SAMPLE)
    before = content(sample)
    check_equal(len(before), 2, "paragraphs in the sample")

    app = Velmora(session, binary).start()
    app.open_file(sample, toggle_read_only=True)  # ticked
    type_into_text(app)
    copy = os.path.join(output, "copy.rtf")
    app.save_as(copy)
    check_equal(content(copy), before, "text and bold runs after typing into the read-only document")

    # The program keeps no settings: the file dialogs' state is not left in the home.
    leftover = [os.path.join(root, name)
                for root, _, names in os.walk(os.path.join(session.home, ".config"))
                for name in names]
    check_equal(leftover, [], "files the program left in ~/.config")

    app.open_file(copy, toggle_read_only=True)  # the tick taken off again
    type_into_text(app)
    edited = os.path.join(output, "edited.rtf")
    app.save_as(edited)
    if content(edited) == before:
        raise Failure("typing into the document opened without the read-only tick changed nothing")


if __name__ == "__main__":
    exit_with(scenario)
