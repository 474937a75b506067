#!/usr/bin/python3
"""A document with a PNG and a JPEG picture, opened through the real Open
dialog, shows both pictures' pixels on the screen; saved with Save As, the new
file holds both pictures byte for byte."""

import os
import re
import subprocess

from velmora_e2e import Failure, Velmora, check_equal, exit_with

# 60 x 40 pixels each (900 x 600 twips): a magenta PNG and a cyan JPEG.
SIZE = (60, 40)
COLOURS = {"png": (255, 0, 255), "jpeg": (0, 192, 192)}


def picture(kind, colour, env):
    """The bytes of a picture of one colour, made by ImageMagick."""
    return subprocess.run(["convert", "-size", f"{SIZE[0]}x{SIZE[1]}", "xc:#%02x%02x%02x" % colour,
                           f"{kind}:-"], env=env, capture_output=True, check=True).stdout


def pictures_in(path):
    """The bytes of each \\pict group's hex data in an RTF file, in order."""
    with open(path, "rb") as f:
        rtf = f.read()
    return [bytes.fromhex(re.sub(rb"\s", b"", m.group(1)).decode())
            for m in re.finditer(rb"\{\\pict(?:\\[a-z]+-?\d*)*\s+([0-9a-fA-F\s]*)\}", rtf)]


def pixels_near(shot, colour, tolerance):
    """How many pixels of the screenshot are within tolerance of colour."""
    count = 0
    data = shot.pixels
    for i in range(0, shot.width * shot.height * 3, 3):
        if all(abs(data[i + c] - colour[c]) <= tolerance for c in range(3)):
            count += 1
    return count


def scenario(session, binary, output):
    originals = {kind: picture(kind, colour, session.env) for kind, colour in COLOURS.items()}
    sample = os.path.join(output, "pictures.rtf")
    with open(sample, "wb") as f:
        f.write(b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\f0\\fs24 "
                b"A {\\pict\\pngblip\\picwgoal900\\pichgoal600\n" + originals["png"].hex().encode() + b"}"
                b" and {\\pict\\jpegblip\\picwgoal900\\pichgoal600\n" + originals["jpeg"].hex().encode() + b"}"
                b" in a line.\\par\n}")

    app = Velmora(session, binary).start()
    app.open_file(sample)
    shot = session.capture(app.main)
    area = SIZE[0] * SIZE[1]
    for kind, tolerance in (("png", 0), ("jpeg", 12)):
        seen = pixels_near(shot, COLOURS[kind], tolerance)
        if seen < area * 0.9:
            session.screenshot(f"{kind}-not-shown")
            raise Failure(f"the {kind.upper()} picture is not on the screen: {seen} of its {area} pixels")

    copy = os.path.join(output, "saved.rtf")
    app.save_as(copy)
    check_equal(pictures_in(copy), [originals["png"], originals["jpeg"]], "the pictures in the saved file")


if __name__ == "__main__":
    exit_with(scenario)
