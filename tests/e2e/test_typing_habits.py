#!/usr/bin/python3
"""A fast typist's habits through the real keyboard path: keys rolled (the
next one down before the last one is up), Alt with a letter that is no menu's
mnemonic, the menus used from the keyboard while typing English, and New
after a formatted document. Each document is saved through File > Save As;
the saved RTF must hold exactly the text of the same keys typed one after
another, and after New the editor's own format."""

import os

import rtf_text
from velmora_e2e import Failure, Velmora, check_equal, exit_with

# One paragraph per case, each ended with Enter; a step is a list of xdotool
# keydown/keyup commands in the order the fingers move, or a key to tap.
# None of them begins with a vowel key, so no case composes with the one before.
ROLLED = [
    ("k a rolled", [["keydown", "k", "keydown", "a", "keyup", "k", "keyup", "a"]], [235, 217]),
    ("k f rolled into a ligature",
     [["keydown", "k", "keydown", "f", "keyup", "k", "keyup", "f"]], [170]),
    ("k space rolled", [["keydown", "k", "keydown", "space", "keyup", "k", "keyup", "space"]],
     [235, 32]),
    ("k t rolled", [["keydown", "k", "keydown", "t", "keyup", "k", "keyup", "t"]], [235, 244]),
    ("k a m rolled",
     [["keydown", "k", "keydown", "a", "keydown", "m", "keyup", "k", "keyup", "a", "keyup", "m"]],
     [235, 217, 237]),
    ("k a, a let go first", [["keydown", "k", "keydown", "a", "keyup", "a", "keyup", "k"]],
     [235, 217]),
    ("Shift k i rolled",
     [["keydown", "shift", "keydown", "k", "keydown", "i", "keyup", "k", "keyup", "i",
       "keyup", "shift"]], [190, 221]),
    ("t k BackSpace rolled",
     ["t", ["keydown", "k", "keydown", "BackSpace", "keyup", "k", "keyup", "BackSpace"]], [244]),
    # Alt with a letter is a system key: nothing goes into the text, and the
    # consonant before it is not composed with the vowel after it.
    ("Alt+K and Alt+Shift+K type nothing", ["x", ("alt", "k"), (["alt", "shift"], "k")], [248]),
    ("Alt+Q between consonant and vowel", ["k", ("alt", "q"), "a"], [235, 225]),
]

# Typed in English (after F7): using the menus from the keyboard must not
# switch Tamil typing back on, so k stays Latin. A step "save-as-cancelled"
# is File > Save (an untitled document: the Save As dialog) cancelled with
# Escape.
ENGLISH = [
    ("Alt tapped, then Escape", ["alt", "Escape", "k"]),
    ("Alt tapped twice", ["alt", "alt", "k"]),
    ("Alt+F, Escape, Escape", [("alt", "f"), "Escape", "Escape", "k"]),
    ("Alt+E, Escape, Escape", [("alt", "e"), "Escape", "Escape", "k"]),
    ("Alt+E, Copy", [("alt", "e"), "c", "k"]),
    ("Alt+F, Save, Escape in the dialog", ["save-as-cancelled", "k"]),
]

FORMATTED_RTF = (rb"{\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1 Symbol;}}"
                 rb"\pard\qc\fi360\li720\ri360{\pntext\f1\'B7\tab}"
                 rb"{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}"
                 rb"\f0\fs28\b\i Alpha\par}")


def run_steps(app, steps):
    s = app.session
    for step in steps:
        if isinstance(step, tuple):
            s.chord(*step)
        elif isinstance(step, list):
            s.xdotool(*step)
        elif step == "save-as-cancelled":
            app.menu("f", "s")
            dialog = app.wait_dialog()
            s.tap("Escape")
            s.wait_closed(dialog, "the save dialog")
            s.wait_active(app.main, "the main window")
        else:
            s.tap(step)


def check_typed(path):
    paragraphs = rtf_text.read(path).paragraphs
    if paragraphs and not paragraphs[-1].codes:
        paragraphs.pop()  # the empty line after the last Enter
    expected = [codes for _, _, codes in ROLLED] + [[ord("k")]] * len(ENGLISH)
    names = [name for name, _, _ in ROLLED] + [name for name, _ in ENGLISH]
    if len(paragraphs) != len(expected):
        raise Failure(f"{len(paragraphs)} paragraphs saved, expected {len(expected)}: "
                      f"{[p.codes for p in paragraphs]}")
    for name, codes, paragraph in zip(names, expected, paragraphs):
        check_equal(paragraph.codes, codes, name)


def check_new_document(path):
    paragraphs = rtf_text.read(path).paragraphs
    check_equal([p.codes for p in paragraphs], [[ord("1"), ord("2")]], "the text typed after New")
    paragraph = paragraphs[0]
    check_equal({(c.font, c.half_points, c.bold, c.italic) for c in paragraph.chars},
                {("Kelvani", 20, False, False)}, "font, size and style typed after New")
    check_equal((paragraph.alignment, paragraph.bullet, paragraph.first_indent,
                 paragraph.left_indent, paragraph.right_indent),
                ("ql", False, 0, 0, 0), "the paragraph typed after New")


def scenario(session, binary, output):
    # No case holds a key long enough to repeat; without auto-repeat a busy
    # machine cannot make one do so.
    session.x("xset", "r", "off")
    app = Velmora(session, binary).start()
    app.click_into_text()  # Tamil typing on

    for _, steps, _ in ROLLED:
        run_steps(app, steps)
        session.tap("Return")
    session.tap("F7")  # English
    for _, steps in ENGLISH:
        run_steps(app, steps)
        session.tap("Return")

    typed = os.path.join(output, "typed.rtf")
    app.save_as(typed)
    check_typed(typed)

    # A document in Arial 14, bold and italic, centred with a bullet and
    # indents, the caret in its text; then New.
    formatted = os.path.join(output, "formatted.rtf")
    with open(formatted, "wb") as f:
        f.write(FORMATTED_RTF)
    app.open_file(formatted)
    app.menu("f", "n")
    app.wait_caption("Untitled")
    session.tap("1", "2")
    fresh = os.path.join(output, "new.rtf")
    app.save_as(fresh)
    check_new_document(fresh)

    app.exit()
    check_equal(app.program.wait_exit(), 0, "exit status")


if __name__ == "__main__":
    exit_with(scenario)
