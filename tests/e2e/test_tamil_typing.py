#!/usr/bin/python3
"""Tamil typing through the real keyboard path: single keys, compositions,
Shift, F7, Caps Lock, a held key that the X server auto-repeats and Ctrl+A,
then the toolbar's Bold, saved through File > Save As and its dialog; the
saved RTF must hold exactly the glyph codes and the bold run typed."""

import os

import rtf_text
from velmora_e2e import Failure, Velmora, check_equal, exit_with

# One paragraph per case, typed in this order, each ended with Enter. The
# order matters: the composition memory survives Enter, so no case may begin
# with a vowel key right after a case that ends with a consonant key.
# A step is a key to tap, (modifiers, key) for a chord, or a list of xdotool
# keydown/keyup commands.
CASES = [
    ("z gives two glyphs", ["z"], [246, 249]),
    ("k f gives a ligature", ["k", "f"], [170]),
    ("k e writes a sign before the consonant", ["k", "e"], [133, 235]),
    ("g s gives a whole syllable", ["g", "s"], [130]),
    ("Shift+I replaces the capital", [("shift", "i")], [221]),
    # The modifiers are those at the release: Shift let go before the letter
    # makes it the lowercase key, whose glyph replaces the capital.
    ("Shift let go before I", [["keydown", "shift", "keydown", "i", "keyup", "shift", "keyup", "i"]],
     [233]),
    ("k gives its glyph", ["k"], [235]),
    ("F7 switches to English and back", ["F7", "k", "F7"], [ord("k")]),
    ("Caps Lock plays no part", ["Caps_Lock", "k", "Caps_Lock"], [235]),
]

HELD_KEY, HELD_GLYPH = "m", 237
BOLD_GLYPH = 235  # k, typed after the toolbar's Bold


def type_cases(app):
    s = app.session
    for _, steps, _ in CASES:
        for step in steps:
            if isinstance(step, tuple):
                s.chord(*step)
            elif isinstance(step, list):
                s.xdotool(*step)
            else:
                s.tap(step)
        s.tap("Return")

    # A held key repeats; only its one real release reaches the hook, so only
    # the last of its Latin letters is replaced.
    s.hold(HELD_KEY, repeats=8)
    s.tap("Return")

    # Ctrl+A selects everything; letting go of A (with Ctrl still held, and
    # the other way round) must not transliterate it over the selection.
    s.chord("ctrl", "a")
    s.xdotool("keydown", "ctrl", "keydown", "a", "keyup", "ctrl", "keyup", "a")
    s.chord("ctrl", "End")


def check_saved(path):
    doc = rtf_text.read(path)
    paragraphs = doc.paragraphs
    expected_count = len(CASES) + 2
    if len(paragraphs) != expected_count:
        raise Failure(f"{len(paragraphs)} paragraphs saved, expected {expected_count}: "
                      f"{[p.codes for p in paragraphs]}")

    for (name, _, codes), paragraph in zip(CASES, paragraphs):
        check_equal(paragraph.codes, codes, name)

    held = paragraphs[len(CASES)].codes
    repeats = len(held) - 1  # the Latin letters left, one for each repeat
    if repeats < 2 or held != [ord(HELD_KEY)] * repeats + [HELD_GLYPH]:
        raise Failure(f"held key: expected its repeated Latin letters and one glyph {HELD_GLYPH} "
                      f"at the end, got {held}")

    last = paragraphs[-1]
    check_equal(last.codes, [BOLD_GLYPH], "the glyph typed after Bold")
    if not last.chars[0].bold:
        raise Failure("the glyph typed after clicking Bold is not bold")
    if any(c.bold for p in paragraphs[:-1] for c in p.chars):
        raise Failure("text typed before clicking Bold is bold")
    fonts = {c.font for p in paragraphs for c in p.chars}
    check_equal(fonts, {"Kelvani"}, "the typeface of the typed text")


def scenario(session, binary, output):
    app = Velmora(session, binary).start()
    app.click_into_text()
    type_cases(app)
    app.click_bold()
    session.tap("k")

    path = os.path.join(output, "typed.rtf")
    app.save_as(path)
    check_saved(path)

    # Saved, so Exit asks nothing and the program ends.
    app.exit()
    check_equal(app.program.wait_exit(), 0, "exit status")


if __name__ == "__main__":
    exit_with(scenario)
