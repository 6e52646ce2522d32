#!/usr/bin/env python3
"""Makes the PDF export's fonts from Debian's Noto faces, with the font library fontTools.

Usage:
  pdf-font-tool.py truetype SOURCE FACE_INDEX TARGET
      One face of an OpenType font or collection with CFF outlines, as a TrueType font: the PDF library reads
      TrueType outlines only, and Debian ships the CJK faces with CFF outlines alone. Cubic curves become
      quadratic ones within one font unit; metrics, the character map and the layout tables are kept.
  pdf-font-tool.py with-latin SCRIPT_FONT LATIN_FONT TARGET
      A script's font with Latin letters, digits and punctuation taken from LATIN_FONT. A transcript in any
      script has timestamps and often names in Latin letters, and the PDF library drops the rest of a line at
      the first character that the font lacks. Where both fonts map a character, the script font's glyph stays.
"""
import os
import sys
import tempfile

from fontTools.merge import Merger
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont, newTable

MAX_ERROR = 1.0
# Basic Latin, Latin-1, Latin Extended-A, general punctuation, currency signs, letterlike symbols, the
# replacement character.
LATIN_RANGES = [(0x20, 0x7E), (0xA0, 0x17F), (0x2000, 0x206F), (0x20A0, 0x20CF), (0x2100, 0x214F), (0xFFFD, 0xFFFD)]


def truetype(source: str, index: int, target: str) -> None:
    font = TTFont(source, fontNumber=index)
    if "CFF " not in font:
        raise SystemExit(f"{source} face {index} has no CFF outlines")
    order = font.getGlyphOrder()
    outlines = font.getGlyphSet()

    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        # CFF contours run counter-clockwise, TrueType ones clockwise.
        outlines[name].draw(Cu2QuPen(pen, MAX_ERROR, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()

    hmtx = font["hmtx"]
    for name, glyph in glyf.glyphs.items():
        glyph.recalcBounds(glyf)
        advance, _ = hmtx[name]
        hmtx[name] = (advance, getattr(glyph, "xMin", 0))

    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]

    maxp = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.numGlyphs = len(order)
    for field in (
        "maxZones",
        "maxTwilightPoints",
        "maxStorage",
        "maxFunctionDefs",
        "maxInstructionDefs",
        "maxStackElements",
        "maxSizeOfInstructions",
        "maxComponentElements",
        "maxComponentDepth",
    ):
        setattr(maxp, field, 1 if field == "maxZones" else 0)
    font["maxp"] = maxp
    font["head"].glyphDataFormat = 0
    # Glyph names would add a megabyte to a CJK face and nothing reads them.
    font["post"].formatType = 3.0
    font.sfntVersion = "\x00\x01\x00\x00"
    font.save(target)


def with_latin(script: str, latin: str, target: str) -> None:
    own = TTFont(script).getBestCmap()
    wanted = [code for first, last in LATIN_RANGES for code in range(first, last + 1) if code not in own]
    font = TTFont(latin)
    options = Options()
    options.layout_features = []
    options.hinting = False
    options.name_IDs = []
    subsetter = Subsetter(options)
    subsetter.populate(unicodes=wanted)
    subsetter.subset(font)
    with tempfile.TemporaryDirectory() as scratch:
        part = os.path.join(scratch, "latin.ttf")
        font.save(part)
        Merger().merge([script, part]).save(target)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "truetype":
        truetype(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "with-latin":
        with_latin(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        raise SystemExit(__doc__)
