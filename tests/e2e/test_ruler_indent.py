#!/usr/bin/python3
"""Dragging the ruler's first-line marker with the mouse sets the paragraph's
first-line indent, which the saved RTF carries."""

import os

import rtf_text
from velmora_e2e import Failure, Velmora, check_equal, exit_with

DRAG_PIXELS = 60
# The marker starts at 2 + T(0) = 2; the release sets FirstIndent to
# U(2 + 60 + 5 - 6) = U(61) = 45 points, and the next lines keep their place
# (LeftIndent -45 from the first line), i.e. at the margin.
FIRST_LINE_TWIPS = 45 * 20


def scenario(session, binary, output):
    app = Velmora(session, binary).start()
    app.click_into_text()
    session.tap("k", "a")

    x, y, _, _ = app.client
    _, ruler = app.bars()
    marker_x, marker_y = x + 2 + 5, y + ruler + 2 + 4  # the centre of the 10 x 9 marker
    session.drag(marker_x, marker_y, marker_x + DRAG_PIXELS, marker_y)

    path = os.path.join(output, "indented.rtf")
    app.save_as(path)
    paragraphs = rtf_text.read(path).paragraphs
    check_equal([p.codes for p in paragraphs], [[235, 217]], "saved text")
    p = paragraphs[0]
    first_line = p.left_indent + p.first_indent
    if (first_line, p.left_indent) != (FIRST_LINE_TWIPS, 0):
        raise Failure(f"saved indents \\fi{p.first_indent} \\li{p.left_indent}: the first line "
                      f"should start at {FIRST_LINE_TWIPS} twips and the others at 0")


if __name__ == "__main__":
    exit_with(scenario)
