#!/usr/bin/env bash
# Draws the emblem (a scalable SVG), the banner, the window icon, the executable's icon and the
# desktop icons from Debian's ImageMagick, librsvg2-bin, python3-fonttools and CJK fonts
# (fonts-noto-cjk). The outputs are committed; run this again after changing it.
set -euo pipefail
out="$(cd "$(dirname "$0")/../resources" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

serif_bold="Noto-Serif-CJK-SC-Bold"
serif="Noto-Serif-CJK-SC"

# The emblem: a vermilion seal with the character 方 (formula) cut in it. The character is the
# font's own outline, so the drawing needs no font wherever it is shown.
/usr/bin/python3 - "$out/ombrelin.svg" <<'PY'
import sys
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.ttLib import TTCollection

fonts = TTCollection("/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc").fonts
font = next(f for f in fonts if f["name"].getDebugName(1) == "Noto Serif CJK SC")
glyphs = font.getGlyphSet()
glyph = glyphs[font.getBestCmap()[ord("方")]]
outline, bounds = SVGPathPen(glyphs), BoundsPen(glyphs)
glyph.draw(outline)
glyph.draw(bounds)
x0, y0, x1, y1 = bounds.bounds
size = 256
scale = 0.62 * size / font["head"].unitsPerEm
cx, cy = size / 2, size / 2 - size / 40
inset, radius, line = size / 10, size / 8, size / 24 + 1
with open(sys.argv[1], "w", encoding="utf-8") as svg:
    svg.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">
  <title>Ombrelin查询</title>
  <rect x="0" y="0" width="{size}" height="{size}" rx="{radius}" fill="#b3261e"/>
  <rect x="{inset}" y="{inset}" width="{size - 2 * inset:.1f}" height="{size - 2 * inset:.1f}" rx="{radius}"
        fill="none" stroke="#f6e7c8" stroke-width="{line:.1f}"/>
  <path fill="#f6e7c8" transform="translate({cx - (x0 + x1) / 2 * scale:.2f} {cy + (y0 + y1) / 2 * scale:.2f}) scale({scale:.5f} {-scale:.5f})"
        d="{outline.getCommands()}"/>
</svg>
""")
PY

seal() {  # size file
    rsvg-convert -w "$1" -h "$1" "$out/ombrelin.svg" -o "$2"
}

# Desktop icons in every size the icon theme asks for.
for size in 16 22 24 32 48 64 128 256; do
    seal "$size" "$work/icon.png"
    convert "$work/icon.png" -strip "$out/icons/${size}x${size}.png"
done

# Banner 543 x 130: parchment with a faint ink wash, the seal, the name and a line of purpose.
seal 92 "$work/seal.png"
convert -seed 7 -size 543x130 gradient:'#f8efd9'-'#e9d5ab' \
    \( -size 543x130 plasma:'#f1e2bf'-'#faf3e1' -blur 0x18 -modulate 100,40 \) -compose multiply -composite \
    \( -size 543x6 xc:'#7a4b22' \) -gravity south -compose over -composite \
    \( -size 543x2 xc:'#c9a25f' \) -gravity south -geometry +0+8 -composite \
    "$work/seal.png" -gravity west -geometry +22-2 -composite \
    -gravity northwest -fill '#3b2312' -font "$serif_bold" -pointsize 40 -annotate +134+18 'Ombrelin查询' \
    -fill '#6b4424' -font "$serif" -pointsize 16 -annotate +137+76 '中医古籍方剂检索 · 历代名方一查即得' \
    -quality 92 "$work/banner.jpg"
# Kept as the decoded pixels of that JPEG: the window shows them with no decoder to load first.
convert "$work/banner.jpg" "$out/banner.ppm"

# Window icon: 32x32 in 16 colours, 32x32 in 256 colours, 48x48 in 256 colours.
seal 32 "$work/s32.png"
seal 48 "$work/s48.png"
convert "$work/s32.png" -background '#f6e7c8' -alpha remove -colors 16 -type Palette "PNG8:$work/i32_16.png"
convert "$work/s32.png" -background '#f6e7c8' -alpha remove -colors 256 -type Palette "PNG8:$work/i32_256.png"
convert "$work/s48.png" -background '#f6e7c8' -alpha remove -colors 256 -type Palette "PNG8:$work/i48_256.png"
convert "$work/i32_16.png" "$work/i32_256.png" "$work/i48_256.png" "$out/app.ico"

# The executable's own icon: one 32x32 image in 16 colours.
cp "$work/i32_16.png" "$out/ombrelin.png"
