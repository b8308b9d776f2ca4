#!/usr/bin/env bash
# Makes the benchmark's animation with ImageMagick: 100 frames of 640x480, a plasma picture
# scrolled a little further in each frame, 256 colours per frame.
set -euo pipefail
out=${1:?output file}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -seed 1 -size 640x480 plasma:fractal -blur 0x1 "$tmp/base.png"
for i in $(seq -w 0 99); do
  convert "$tmp/base.png" -roll +$((10#$i * 6))+$((10#$i * 4)) -colors 256 "$tmp/f$i.gif"
done
convert -delay 4 -loop 0 "$tmp"/f*.gif "$out"
