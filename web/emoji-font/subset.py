"""Cuts the emoji font the application ships down to the code points it shows.

Usage: subset.py SOURCE_FONT OUTPUT_FONT HEX[,HEX...]
Runs on Debian's python3-fonttools (the system python3, not a virtualenv).
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def main(source: str, output: str, hex_list: str) -> None:
    wanted = sorted({int(h, 16) for h in hex_list.split(',') if h})
    font = TTFont(source)
    options = subset.Options()
    # The font's licence (SIL Open Font License) travels with every copy:
    # keep all its names, the copyright and licence entries among them.
    options.name_IDs = ['*']
    options.name_languages = ['*']
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=wanted)
    subsetter.subset(font)
    missing = [cp for cp in wanted if cp not in font.getBestCmap() and cp != 0xFE0F]
    if missing:
        sys.exit('the emoji font has no glyph for ' + ' '.join(f'U+{cp:04X}' for cp in missing))
    font.save(output)


if __name__ == '__main__':
    main(*sys.argv[1:4])
