#!/usr/bin/env python3
"""Writes the editor's text fonts, "Brisquel Sans" regular and bold, into a bundle's fonts folder:
Debian's DejaVu Sans (package fonts-dejavu-core) cut down to the scripts an editor shows (Latin,
Greek, Cyrillic, punctuation, currency and a few arrows, signs and symbols), glyph
outlines, metrics and kerning pairs unchanged, renamed as its licence asks of a modified font.

JUCE builds each glyph's kerning by walking every character of the font, so the first text an
editor draws costs in proportion to the font's size: about 5,900 characters in DejaVu Sans, under
an eighth of that here.

    python3 scripts/make_text_fonts.py <output folder> [<DejaVu Sans folder>]

Needs fontTools (Debian's python3-fonttools). The output is byte-for-byte reproducible; the
licence of the original goes beside the fonts.
"""

import argparse
import logging
import os
import shutil
import sys

try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit("make_text_fonts: fontTools is missing (install python3-fonttools)")

FAMILY = "Brisquel Sans"
FILES = {
    "Book": ("DejaVuSans.ttf", "BrisquelSans.ttf"),
    "Bold": ("DejaVuSans-Bold.ttf", "BrisquelSans-Bold.ttf"),
}
LICENCE = "/usr/share/doc/fonts-dejavu-core/copyright"

RANGES = [
    (0x0020, 0x007E),  # Basic Latin
    (0x00A0, 0x017F),  # Latin-1 Supplement, Latin Extended-A
    (0x0218, 0x021B),  # Romanian letters with comma below
    (0x0370, 0x03FF),  # Greek
    (0x0400, 0x045F),  # Cyrillic
    (0x0490, 0x0491),  # Ukrainian ghe with upturn
    (0x2010, 0x2044),  # dashes, quotes, bullets, ellipsis, per mille, fraction slash
    (0x20A0, 0x20BF),  # Currency
    (0x2116, 0x2116),  # numero
    (0x2122, 0x2122),  # trade mark
    (0x2190, 0x2195),  # arrows
    (0x2212, 0x2212),  # minus
    (0x221E, 0x221E),  # infinity
    (0x2248, 0x2248),  # almost equal
    (0x2260, 0x2260),  # not equal
    (0x2264, 0x2265),  # less or equal, greater or equal
    (0x25A0, 0x25A0),  # square
    (0x25B2, 0x25B2),  # triangles
    (0x25B6, 0x25B6),
    (0x25BC, 0x25BC),
    (0x25C0, 0x25C0),
    (0x25CF, 0x25CF),  # black circle
    (0x2669, 0x266F),  # music signs
]


def names_for(style):
    postscript = "BrisquelSans" + ("-Bold" if style == "Bold" else "")
    full = FAMILY + (" Bold" if style == "Bold" else "")
    return {1: FAMILY, 3: postscript, 4: full, 6: postscript, 16: FAMILY, 17: style}


def write_font(source, target, style):
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = False
    options.hinting = False
    options.layout_features = ["*"]
    # JUCE kerns with the legacy table alone.
    options.legacy_kern = True
    font = TTFont(source, recalcTimestamp=False)
    subsetter = subset.Subsetter(options=options)
    subsetter.populate(unicodes=[c for first, last in RANGES for c in range(first, last + 1)])
    subsetter.subset(font)
    name_table = font["name"]
    for record in list(name_table.names):
        if record.nameID in (16, 17):
            name_table.names.remove(record)
    for name_id, text in names_for(style).items():
        name_table.setName(text, name_id, 3, 1, 0x409)
        name_table.setName(text, name_id, 1, 0, 0)
    name_table.setName("Derived from DejaVu Sans: a subset, renamed.", 10, 3, 1, 0x409)
    font.save(target, reorderTables=True)


def main():
    # fontTools notes the tables it drops (FontForge's timestamp); nothing to act on.
    logging.getLogger("fontTools.subset").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output")
    parser.add_argument("source", nargs="?", default="/usr/share/fonts/truetype/dejavu")
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    for style, (source, target) in FILES.items():
        write_font(os.path.join(args.source, source), os.path.join(args.output, target), style)
    if os.path.exists(LICENCE):
        shutil.copyfile(LICENCE, os.path.join(args.output, "BrisquelSans-LICENSE.txt"))


if __name__ == "__main__":
    main()
