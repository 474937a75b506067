"""A small RTF reader for checking what the program saved.

It reads the text of the body, paragraph by paragraph, with each character's
bold, italic and underline state and font name, and each paragraph's indents
in twips, alignment and bullet. Glyph codes come back as they are stored: a \\'xx escape is the
byte xx, so the text of a paragraph is a list of byte codes (a \\uN outside
the 8-bit range keeps its code point). Destinations that hold no body text
(font and colour tables, \\* groups, bullet fallback text, ...) are skipped.
"""

import re
from dataclasses import dataclass, field

# Windows-1252 bytes 0x80-0x9F and the characters they stand for, so that a
# \uN written for one of them reads back as its byte.
_CP1252_HIGH = {
    0x20AC: 0x80, 0x201A: 0x82, 0x0192: 0x83, 0x201E: 0x84, 0x2026: 0x85,
    0x2020: 0x86, 0x2021: 0x87, 0x02C6: 0x88, 0x2030: 0x89, 0x0160: 0x8A,
    0x2039: 0x8B, 0x0152: 0x8C, 0x017D: 0x8E, 0x2018: 0x91, 0x2019: 0x92,
    0x201C: 0x93, 0x201D: 0x94, 0x2022: 0x95, 0x2013: 0x96, 0x2014: 0x97,
    0x02DC: 0x98, 0x2122: 0x99, 0x0161: 0x9A, 0x203A: 0x9B, 0x0153: 0x9C,
    0x017E: 0x9E, 0x0178: 0x9F,
}

_SKIPPED_DESTINATIONS = {
    "fonttbl", "colortbl", "stylesheet", "info", "pntext", "pn", "pict",
    "header", "footer", "listtable", "listoverridetable", "generator",
    "fldinst", "themedata", "latentstyles", "xmlnstbl", "rsidtbl",
}

_TOKEN = re.compile(
    rb"\\([a-zA-Z]+)(-?\d+)? ?"   # control word with optional parameter
    rb"|\\'([0-9a-fA-F]{2})"      # hexadecimal byte
    rb"|\\(.)"                    # control symbol
    rb"|([{}])"                   # group
    rb"|([^\\{}\r\n]+)"           # text
    rb"|[\r\n]+",
    re.DOTALL)


@dataclass
class Char:
    code: int
    bold: bool
    italic: bool
    underline: bool
    font: str
    half_points: int


@dataclass
class Paragraph:
    chars: list = field(default_factory=list)
    first_indent: int = 0   # \fi, twips, relative to \li
    left_indent: int = 0    # \li, twips
    right_indent: int = 0   # \ri, twips
    alignment: str = "ql"   # ql, qc, qr or qj
    bullet: bool = False    # a \pn paragraph number of the bullet kind

    @property
    def codes(self):
        return [c.code for c in self.chars]

    @property
    def text(self):
        return "".join(chr(c) for c in self.codes)


@dataclass
class Document:
    paragraphs: list
    fonts: dict


def _code_of(code_point):
    return _CP1252_HIGH.get(code_point, code_point)


def _finish(paragraph, para):
    """Gives a paragraph the properties in force at its end."""
    paragraph.first_indent, paragraph.left_indent = para["fi"], para["li"]
    paragraph.right_indent = para["ri"]
    paragraph.alignment, paragraph.bullet = para["align"], para["bullet"]


def parse(data: bytes) -> Document:
    """Reads RTF data into paragraphs."""
    if not data.lstrip().startswith(b"{\\rtf"):
        raise ValueError("not RTF: " + repr(data[:40]))
    fonts = {}
    paragraphs = [Paragraph()]
    para = {"fi": 0, "li": 0, "ri": 0, "align": "ql", "bullet": False}
    state = {"b": False, "i": False, "ul": False, "f": 0, "fs": 24,
             "skip": False, "uc": 1, "fonttbl": False}
    stack = []
    skip_fallback = 0
    font_name = []
    pending_destination = False

    def add(code):
        nonlocal skip_fallback
        if skip_fallback > 0:
            skip_fallback -= 1
            return
        if state["skip"]:
            return
        paragraphs[-1].chars.append(Char(code, state["b"], state["i"], state["ul"],
                                         fonts.get(state["f"], ""), state["fs"]))

    def end_paragraph():
        if state["skip"]:
            return
        _finish(paragraphs[-1], para)
        paragraphs.append(Paragraph())

    for m in _TOKEN.finditer(data):
        word, param, hexbyte, symbol, brace, text = m.groups()
        if brace == b"{":
            stack.append(dict(state))
            pending_destination = False
            skip_fallback = 0
        elif brace == b"}":
            if state["fonttbl"] and font_name:
                fonts[state["f"]] = "".join(font_name).rstrip(";").strip()
                font_name = []
            if stack:
                state = stack.pop()
            skip_fallback = 0
        elif word is not None:
            w = word.decode()
            n = int(param) if param is not None else None
            if pending_destination or w in _SKIPPED_DESTINATIONS:
                if w == "pn":
                    para["bullet"] = True
                if w == "fonttbl":
                    state["fonttbl"] = True
                    state["skip"] = True
                else:
                    state["skip"] = True
                pending_destination = False
                continue
            if w == "par":
                end_paragraph()
            elif w == "pard":
                para = {"fi": 0, "li": 0, "ri": 0, "align": "ql", "bullet": False}
            elif w in ("ql", "qc", "qr", "qj"):
                para["align"] = w
            elif w in ("fi", "li", "ri"):
                para[w] = n or 0
            elif w in ("b", "i", "ul"):
                state[w] = n != 0
            elif w == "ulnone":
                state["ul"] = False
            elif w == "plain":
                state.update(b=False, i=False, ul=False, fs=24)
            elif w == "f":
                state["f"] = n or 0
            elif w == "fs":
                state["fs"] = n or 24
            elif w == "uc":
                state["uc"] = n or 0
            elif w == "u":
                add(_code_of(n % 65536 if n < 0 else n))
                skip_fallback = state["uc"]
            elif w == "tab":
                add(9)
            elif w == "line":
                add(10)
        elif hexbyte is not None:
            if state["fonttbl"]:
                continue
            add(int(hexbyte, 16))
        elif symbol is not None:
            if symbol == b"*":
                pending_destination = True
            elif symbol in (b"\\", b"{", b"}"):
                if state["fonttbl"]:
                    font_name.append(symbol.decode())
                else:
                    add(symbol[0])
            elif symbol == b"~":
                add(0xA0)
            elif symbol in (b"\n", b"\r"):
                end_paragraph()
        elif text is not None:
            if state["fonttbl"]:
                font_name.append(text.decode("latin-1"))
                if b";" in text:
                    fonts[state["f"]] = "".join(font_name).split(";")[0].strip()
                    font_name = []
                continue
            for byte in text:
                add(byte)

    # A last paragraph without \par still counts when it holds text.
    last = paragraphs[-1]
    if last.chars:
        _finish(last, para)
    else:
        paragraphs.pop()
    return Document(paragraphs, fonts)


def read(path) -> Document:
    with open(path, "rb") as f:
        return parse(f.read())
