#!/usr/bin/env bash
# Draws the status icon (a lens in a frame) and its eleven busy frames (a dot running round the
# lens). Needs ImageMagick. Run it here; the PNG files are committed.
set -euo pipefail
cd "$(dirname "$0")"
base=(-size 32x32 xc:none -fill none -stroke '#3A6FD8' -strokewidth 3 -draw "roundrectangle 3,7 28,27 4,4"
      -fill '#3A6FD8' -stroke none -draw "rectangle 10,4 21,8" -fill none -stroke '#3A6FD8' -strokewidth 3
      -draw "circle 16,17 16,11")
convert "${base[@]}" tray.png
for i in $(seq 1 11); do
  a=$(awk -v i="$i" 'BEGIN { t = (i - 1) * 2 * 3.14159265 / 11; printf "%d,%d %d,%d", 16 + 6 * sin(t), 17 - 6 * cos(t), 16 + 6 * sin(t) + 2, 17 - 6 * cos(t) }')
  convert "${base[@]}" -fill '#F08020' -stroke none -draw "circle $a" "tray$i.png"
done
