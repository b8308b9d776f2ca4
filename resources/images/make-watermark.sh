#!/usr/bin/env bash
# Draws the watermark stamped on pictures of users who are not signed in:
# 125 x 23 pixels, the program's name in white on a translucent dark plate.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
convert -size 125x23 xc:none \
  -fill 'rgba(20,24,32,0.55)' -draw 'roundrectangle 0,0 124,22 6,6' \
  -font "$font" -pointsize 15 -fill 'rgba(255,255,255,0.92)' -gravity center \
  -annotate +0+0 'Pixaroon' \
  -define png:color-type=6 -strip PNG32:WaterMark.png
