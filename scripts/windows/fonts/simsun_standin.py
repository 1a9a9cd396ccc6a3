#!/usr/bin/python3
"""Makes a stand-in for SimSun (宋体), the font a Chinese Windows has and the
style sheet asks for first, so that the window's texts are measured under
Wine as they are on Windows. SimSun itself is not free to ship; what the fit
checks need is its metrics, put on WenQuanYi Zen Hei's outlines:
  ascent 220/256 and descent 36/256 of the em, no line gap (SimSun's
  vertical metrics: one em per line), Chinese letters one em wide, ASCII
  half an em (SimSun's ASCII is half-width).

  simsun_standin.py SOURCE.ttc OUT.ttf
"""

import sys

from fontTools.ttLib import TTFont

source, out = sys.argv[1], sys.argv[2]
font = TTFont(source, fontNumber=0, lazy=False)
em = font["head"].unitsPerEm
ascent, descent = round(em * 220 / 256), round(em * 36 / 256)

hhea, os2 = font["hhea"], font["OS/2"]
hhea.ascent, hhea.descent, hhea.lineGap = ascent, -descent, 0
os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ascent, -descent, 0
os2.usWinAscent, os2.usWinDescent = ascent, descent

cmap = font.getBestCmap()
hmtx = font["hmtx"]
for code, glyph in cmap.items():
    width, lsb = hmtx[glyph]
    if 0x20 <= code <= 0x7E:
        hmtx[glyph] = (em // 2, lsb)
    elif 0x2E80 <= code <= 0x9FFF or 0xFF00 <= code <= 0xFF60 or 0x3000 <= code <= 0x303F:
        hmtx[glyph] = (em, lsb)
hhea.advanceWidthMax = max(w for w, _ in hmtx.metrics.values())

# Outlines only: the source's embedded bitmaps carry its own metrics.
for table in ("EBDT", "EBLC", "EBSC"):
    if table in font:
        del font[table]

names = font["name"]
names.names = [n for n in names.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17)]
for lang, family in ((0x409, "SimSun"), (0x804, "宋体")):
    names.setName(family, 1, 3, 1, lang)
    names.setName("Regular", 2, 3, 1, lang)
    names.setName(family, 4, 3, 1, lang)
names.setName("SimSun stand-in (WenQuanYi Zen Hei outlines)", 3, 3, 1, 0x409)
names.setName("SimSun", 6, 3, 1, 0x409)
font.save(out)
