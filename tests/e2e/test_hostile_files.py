#!/usr/bin/python3
"""Files of shapes that once froze the program open through the real window
within the usual wait: a megabyte of text without a newline or a space, a long
RTF run without a break opportunity, and a paragraph of 200,000 bold toggles.
Ctrl+End reaches the end of each: Return typed there adds an empty paragraph
after all of the text, which the saved file shows."""

import os

import rtf_text
from velmora_e2e import Velmora, check_equal, exit_with

LETTERS = bytes(range(ord("a"), ord("z") + 1))


def letters(count):
    return (LETTERS * (count // len(LETTERS) + 1))[:count]


HEADER = b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Kelvani;}}\n\\f0\\fs20 "
FILES = {
    "long-line.txt": letters(1_000_000),
    "long-run.rtf": HEADER + letters(600_000) + b"\\par\n}",
    "toggles.rtf": HEADER + b"".join(b"{\\b x}y" for _ in range(100_000)) + b"\\par\n}",
}


def scenario(session, binary, output):
    app = Velmora(session, binary).start()
    for name, data in FILES.items():
        path = os.path.join(output, name)
        with open(path, "wb") as f:
            f.write(data)
        app.open_file(path)
        app.click_into_text()
        session.chord("ctrl", "End")
        session.tap("Return")
        saved = os.path.join(output, "saved-" + name.replace(".txt", ".rtf"))
        app.save_as(saved)
        paragraphs = rtf_text.read(saved).paragraphs
        check_equal(len(paragraphs), 2, f"paragraphs of {name} after Return at its end")
        expected = data if name.endswith(".txt") else data[len(HEADER):-len(b"\\par\n}")]
        if name == "toggles.rtf":
            expected = b"xy" * 100_000
            check_equal(sum(c.bold for c in paragraphs[0].chars), 100_000, f"bold characters of {name}")
        check_equal(paragraphs[0].text.encode("latin-1"), expected, f"the text of {name}")
        check_equal(paragraphs[1].text, "", f"the paragraph added at the end of {name}")


if __name__ == "__main__":
    exit_with(scenario)
