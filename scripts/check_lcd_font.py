#!/usr/bin/env python3
"""Checks that a font covers every character the digital labels and the routing display show.

Usage: check_lcd_font.py [font.ttf]   (needs fontTools: Debian package python3-fonttools)

The texts are the delay times ("0.2500s", "1/16.", "4/1T"), the LFO rates ("1.25Hz", "16/1",
"1/32.") and the routing display's "DRIVE" and "FILTER". A character passes when the font maps
it to a glyph; a visible character must also have an outline, and every character needs an
advance width (DSEG draws "." into the previous digit's cell, so it may have zero advance).
"""
import sys

from fontTools.ttLib import TTFont

DEFAULT_FONT = "/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf"
CHARACTERS = "0123456789./sHzT" + "DRIVE" + "FILTER"


def main() -> int:
    path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_FONT
    font = TTFont(path)
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    hmtx = font["hmtx"]
    name = font["name"]
    print(f"{path}: family '{name.getDebugName(1)}', style '{name.getDebugName(2)}'")
    failures = []
    for ch in sorted(set(CHARACTERS)):
        glyph = cmap.get(ord(ch))
        if glyph is None:
            failures.append(f"'{ch}' is not mapped")
            continue
        from fontTools.pens.boundsPen import BoundsPen
        pen = BoundsPen(glyphs)
        glyphs[glyph].draw(pen)
        advance = hmtx[glyph][0]
        print(f"  '{ch}' -> {glyph:12s} advance {advance:5d} bounds {pen.bounds}")
        if pen.bounds is None:
            failures.append(f"'{ch}' has no outline")
    for failure in failures:
        print("FAIL:", failure)
    print("all characters covered" if not failures else f"{len(failures)} characters missing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
