#!/usr/bin/env python3
"""Writes the three small fonts the font tests load, beside this script.

Every glyph is a plain box; only the advances matter:
  - SkyvaneTestProportional.ttf: narrow and wide letters and digits, like a text font.
  - SkyvaneTestColumns.ttf: digits, letters and separators of one advance, plus one CJK glyph of
    twice that advance, so fontconfig (and with it Qt) calls the family proportional although its
    Latin text lines up in columns.
  - SkyvaneTestMono.ttf: every glyph of one advance; fontconfig and Qt call it monospaced.

Needs fontTools (Debian: python3-fonttools); the tests need only the .ttf files.
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

SAMPLE = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz -.:/"
NARROW = set("1ijlt.:I /")
WIDE = set("MWmw0")


def box(width):
    pen = TTGlyphPen(None)
    inset = max(width // 8, 10)
    pen.moveTo((inset, 0))
    pen.lineTo((inset, 700))
    pen.lineTo((width - inset, 700))
    pen.lineTo((width - inset, 0))
    pen.closePath()
    return pen.glyph()


def build(path, family, advance_of, extra=(), fixed_pitch=False):
    chars = [(ord(c), advance_of(c)) for c in SAMPLE] + list(extra)
    names = [".notdef"] + ["u%04X" % code for code, _ in chars]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({code: "u%04X" % code for code, _ in chars})
    glyphs = {".notdef": box(600)}
    metrics = {".notdef": (600, 0)}
    for code, width in chars:
        glyphs["u%04X" % code] = box(width)
        metrics["u%04X" % code] = (width, 0)
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({name: (width, max(width // 8, 10)) for name, (width, _) in metrics.items()})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    builder.setupPost(isFixedPitch=1 if fixed_pitch else 0)
    builder.save(path)


here = os.path.dirname(os.path.abspath(__file__))
build(os.path.join(here, "SkyvaneTestProportional.ttf"), "Skyvane Test Proportional",
      lambda c: 250 if c in NARROW else 900 if c in WIDE else 550)
build(os.path.join(here, "SkyvaneTestColumns.ttf"), "Skyvane Test Columns", lambda c: 600,
      extra=[(0x4E00, 1200)])
build(os.path.join(here, "SkyvaneTestMono.ttf"), "Skyvane Test Mono", lambda c: 600, fixed_pitch=True)
