#!/usr/bin/env bash
# Draws the banner, the window icon and the executable's icon from Debian's ImageMagick and
# CJK fonts (fonts-noto-cjk). The outputs are committed; run this again after changing it.
set -euo pipefail
out="$(cd "$(dirname "$0")/../resources" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

serif_bold="Noto-Serif-CJK-SC-Bold"
serif="Noto-Serif-CJK-SC"

# The emblem: a vermilion seal with the character 方 (formula) cut in it.
seal() {  # size file
    local s=$1 r=$(( $1 / 8 ))
    convert -size "${s}x${s}" xc:none \
        -fill '#b3261e' -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $r,$r" \
        -fill none -stroke '#f6e7c8' -strokewidth "$(( s / 24 + 1 ))" \
        -draw "roundrectangle $((s / 10)),$((s / 10)) $((s - 1 - s / 10)),$((s - 1 - s / 10)) $r,$r" \
        -stroke none -fill '#f6e7c8' -font "$serif_bold" -pointsize "$(( s * 62 / 100 ))" \
        -gravity center -annotate +0+"$(( -s / 40 ))" '方' "$2"
}

# Banner 543 x 130: parchment with a faint ink wash, the seal, the name and a line of purpose.
seal 92 "$work/seal.png"
convert -seed 7 -size 543x130 gradient:'#f8efd9'-'#e9d5ab' \
    \( -size 543x130 plasma:'#f1e2bf'-'#faf3e1' -blur 0x18 -modulate 100,40 \) -compose multiply -composite \
    \( -size 543x6 xc:'#7a4b22' \) -gravity south -compose over -composite \
    \( -size 543x2 xc:'#c9a25f' \) -gravity south -geometry +0+8 -composite \
    "$work/seal.png" -gravity west -geometry +22-2 -composite \
    -gravity northwest -fill '#3b2312' -font "$serif_bold" -pointsize 40 -annotate +134+18 'Ombrelin查询' \
    -fill '#6b4424' -font "$serif" -pointsize 16 -annotate +137+76 '中医古籍方剂检索 · 历代名方一查即得' \
    -quality 92 "$out/banner.jpg"

# Window icon: 32x32 in 16 colours, 32x32 in 256 colours, 48x48 in 256 colours.
seal 32 "$work/s32.png"
seal 48 "$work/s48.png"
convert "$work/s32.png" -background '#f6e7c8' -alpha remove -colors 16 -type Palette "PNG8:$work/i32_16.png"
convert "$work/s32.png" -background '#f6e7c8' -alpha remove -colors 256 -type Palette "PNG8:$work/i32_256.png"
convert "$work/s48.png" -background '#f6e7c8' -alpha remove -colors 256 -type Palette "PNG8:$work/i48_256.png"
convert "$work/i32_16.png" "$work/i32_256.png" "$work/i48_256.png" "$out/app.ico"

# The executable's own icon: one 32x32 image in 16 colours.
cp "$work/i32_16.png" "$out/ombrelin.png"
