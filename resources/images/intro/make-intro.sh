#!/usr/bin/env bash
# Draws the tutorial's pictures: the capture animation (step 2), the "link copied" animation
# (step 3, English and Russian) and the tray picture (step 4, English and Russian).
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
bold=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A desktop with two windows, 260 x 200.
desk() {
  convert -size 260x200 xc:'#EEF3F7' \
    -fill '#FFFFFF' -stroke '#C8D2DA' -draw 'roundrectangle 18,22 170,130 4,4' \
    -fill '#DDE6EE' -stroke none -draw 'rectangle 19,23 169,36' \
    -fill '#FFFFFF' -stroke '#C8D2DA' -draw 'roundrectangle 110,70 242,182 4,4' \
    -fill '#DDE6EE' -stroke none -draw 'rectangle 111,71 241,84' \
    -fill '#B9C7D3' -draw 'rectangle 30,48 150,54' -draw 'rectangle 30,62 130,68' -draw 'rectangle 30,76 140,82' \
    -fill '#F4B860' -draw 'rectangle 124,98 226,160' "$1"
}

cursor() { # file x y
  convert "$1" -stroke '#1F2A33' -strokewidth 1.5 \
    -draw "line $(($2-8)),$3 $(($2+8)),$3" -draw "line $2,$(($3-8)) $2,$(($3+8))" "$1"
}

# Step 2: a crosshair drags a selection over the orange picture, then the area flashes.
frames=()
for i in 0 1 2 3 4 5 6 7; do
  f="$tmp/s2_$i.png"
  desk "$f"
  x=$((118 + i * 16)); y=$((92 + i * 10))
  if [ "$i" -gt 0 ]; then
    convert "$f" -fill 'rgba(33,163,208,0.18)' -stroke '#21A3D0' -strokewidth 1.5 \
      -draw "rectangle 118,92 $x,$y" "$f"
  fi
  cursor "$f" "$x" "$y"
  frames+=(-delay 18 "$f")
done
f="$tmp/s2_flash.png"
desk "$f"
convert "$f" -fill 'rgba(255,255,255,0.85)' -stroke '#21A3D0' -strokewidth 2 -draw 'rectangle 118,92 230,162' "$f"
frames+=(-delay 40 "$f")
convert -loop 0 "${frames[@]}" -layers Optimize intro_2_gif.gif

# Step 3: the link arrives in the clipboard and is pasted into a browser's address bar.
step3() { # language message link-caption output
  local out=$4 frames=() f
  for i in 0 1 2 3 4 5; do
    f="$tmp/s3_$1_$i.png"
    convert -size 260x200 xc:'#EEF3F7' \
      -fill '#FFFFFF' -stroke '#C8D2DA' -draw 'roundrectangle 14,20 246,184 5,5' \
      -fill '#DDE6EE' -stroke none -draw 'rectangle 15,21 245,44' \
      -fill '#FFFFFF' -stroke '#B9C7D3' -draw 'roundrectangle 24,26 236,40 6,6' "$f"
    local typed=$(( i * 6 ))
    local link="https://pixaroon.example/a8Kd"
    convert "$f" -font "$font" -pointsize 11 -fill '#1F2A33' -stroke none \
      -annotate +32+37 "${link:0:$typed}" "$f"
    local top=$(( 150 - i * 12 ))
    convert "$f" -fill '#00CA64' -stroke none -draw "roundrectangle 40,$top 220,$((top + 34)) 8,8" \
      -font "$bold" -pointsize 14 -fill '#FFFFFF' -gravity north -annotate "+0+$((top + 9))" "$2" "$f"
    convert "$f" -gravity northwest -font "$font" -pointsize 11 -fill '#6B7A86' -annotate +24+175 "$3" "$f"
    frames+=(-delay 22 "$f")
  done
  frames[${#frames[@]}-2]=120
  convert -loop 0 "${frames[@]}" -layers Optimize "$out"
}
step3 en 'Link copied!' 'Ctrl+V pastes it anywhere' intro_3_gif_en.gif
step3 ru 'Ссылка скопирована!' 'Ctrl+V вставит её куда угодно' intro_3_gif_ru.gif

# Step 4: the tray with the program's icon, its menu and "My files".
step4() { # files-caption menu-caption output
  convert -size 260x170 xc:'#EEF3F7' \
    -fill '#2B3640' -draw 'rectangle 0,0 260,24' \
    -fill '#8796A3' -draw 'circle 170,12 175,12' -draw 'circle 192,12 197,12' \
    -fill '#21A3D0' -draw 'roundrectangle 206,3 226,21 4,4' \
    -fill '#FFFFFF' -draw 'circle 216,12 220,12' \
    -font "$font" -pointsize 11 -fill '#DDE6EE' -annotate +232+16 '9:41' \
    -fill '#FFFFFF' -stroke '#C8D2DA' -draw 'roundrectangle 96,30 250,160 5,5' -stroke none \
    -fill '#E8F6FB' -draw 'rectangle 97,40 249,62' \
    -font "$bold" -pointsize 12 -fill '#21A3D0' -annotate +108+56 "$1" \
    -font "$font" -fill '#B9C7D3' -draw 'rectangle 108,76 230,82' -draw 'rectangle 108,92 210,98' \
    -draw 'rectangle 108,108 220,114' -draw 'rectangle 108,124 200,130' \
    -fill '#6B7A86' -annotate +108+150 "$2" \
    -fill '#1F2A33' -draw 'polygon 212,14 212,30 216,26 219,33 222,32 219,25 224,25' \
    "$3"
}
step4 'MY FILES' 'Settings and uploads' intro_4_en.png
step4 'МОИ ФАЙЛЫ' 'Настройки и загрузки' intro_4_ru.png
