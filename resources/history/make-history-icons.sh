#!/usr/bin/env bash
# Draws the five kind icons the upload history shows for uploads without a thumbnail:
# 64 x 64 pixels, a coloured rounded plate with a short label.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
icon() { # name colour label
  convert -size 64x64 xc:none \
    -fill "$2" -draw 'roundrectangle 2,2 61,61 10,10' \
    -font "$font" -pointsize 15 -fill white -gravity center -annotate +0+0 "$3" \
    -define png:color-type=6 -strip "PNG32:HIST_$1.png"
}
icon Arch  '#8a6d3b' 'ZIP'
icon Group '#3b6e8a' 'GAL'
icon Text  '#4f7a3a' 'TXT'
icon Video '#8a3b5c' 'VID'
icon Other '#5c5c6e' 'FILE'
