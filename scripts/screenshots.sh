#!/usr/bin/env bash
# Remakes the README's pictures of the real windows: the program runs under Xvfb with openbox in
# a fresh home folder, xdotool opens its windows and ImageMagick's import takes the pictures.
# Then, for each interface language (en, ru, fr), every settings page, the menu and the image
# editor go to docs/screenshots/<language>/, so all of them can be looked at side by side.
# Usage: scripts/screenshots.sh [path of the pixaroon program]   (default: build/pixaroon)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/pixaroon}")
out=docs/screenshots
mkdir -p "$out"
for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done
n=70
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
home=$(mktemp -d)
# A private runtime folder: a copy of the program already running for this user stays apart.
export XDG_RUNTIME_DIR=$home/run
mkdir -m 0700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & pids+=($!)
sleep 1
HOME=$home ASAN_OPTIONS=detect_leaks=0 "$bin" >/dev/null 2>&1 & pids+=($!)
# The first visible window named $1, looked for $2 times a fifth of a second apart; else the
# script ends saying so.
wait_window() {
  local w=
  for _ in $(seq "$2"); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$w" ] && break
    sleep 0.2
  done
  [ -n "$w" ] || { echo "screenshots: the window \"$1\" did not appear" >&2; exit 1; }
  echo "$w"
}
zone=$(wait_window "Pixaroon DropZone" 100)
# A fresh home opens the welcome tour over everything: closed before the pictures.
tour=$(wait_window "Welcome to pixaroon" 50)
xdotool windowclose "$tour"
eval "$(xdotool getwindowgeometry --shell "$zone")"
zx=$X; zy=$Y
sleep 1
import -window root -crop 160x120+$((zx - 53))+$((zy - 33)) "$out/drop-zone.png"
# A right click on the zone opens the menu at the mouse.
xdotool mousemove $((zx + 27)) $((zy + 27)) click 3
sleep 1.5
menu=$(xdotool search --onlyvisible --name "Pixaroon Menu" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$menu")"
import -window root -crop $((WIDTH - 30))x$((HEIGHT - 30))+$((X + 15))+$((Y + 15)) "$out/menu.png"
# The menu's Settings button opens the settings window; its Main page is the one pictured.
xdotool mousemove $((X + 310)) $((Y + 40)) click 1
settings=$(wait_window "Program settings" 50)
eval "$(xdotool getwindowgeometry --shell "$settings")"
xdotool mousemove $((X + 5 + 20 + 88 + 44)) $((Y + 5 + 50 + 40)) click 1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$settings")"
import -window root -crop ${WIDTH}x${HEIGHT}+${X}+${Y} "$out/settings.png"
xdotool key Escape
sleep 0.5

# The program ends through SIGTERM as it does at log-out; waited for, so the next start is the
# only copy.
stop_program() {
  kill "$app" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
}
app=${pids[-1]}
stop_program

# Geometry of the window named $1 into X, Y, WIDTH and HEIGHT.
window_at() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
settings_tabs=(account main hotkeys proxy servers)
picture="$home/picture.png"
import -window root -crop 640x400+0+0 "$picture"
for language in en ru fr; do
  case $language in en) id=1033 ;; ru) id=1049 ;; fr) id=1036 ;; esac
  mkdir -p "$out/$language"
  sed -i "s/Language=\"[0-9]*\"/Language=\"$id\"/; s/ShowTutorial=\"True\"/ShowTutorial=\"False\"/" \
    "$home/Pixaroon/Pixaroon.cfg"
  HOME=$home ASAN_OPTIONS=detect_leaks=0 "$bin" >/dev/null 2>&1 & pids+=($!)
  app=$!
  zone=$(wait_window "Pixaroon DropZone" 100)
  sleep 1
  window_at "$zone"
  xdotool mousemove $((X + 27)) $((Y + 27)) click 3
  sleep 1.5
  menu=$(xdotool search --onlyvisible --name "Pixaroon Menu" | head -n 1)
  window_at "$menu"
  import -window root -crop ${WIDTH}x${HEIGHT}+${X}+${Y} "$out/$language/menu.png"
  xdotool mousemove $((X + 310)) $((Y + 40)) click 1
  sleep 1.5
  # The settings window comes up active, its title in the interface language.
  settings=$(xdotool getactivewindow 2>/dev/null || true)
  [ -n "$settings" ] && [ "$settings" != "$menu" ] && [ "$settings" != "$zone" ] || settings=
  [ -n "$settings" ] || { echo "screenshots: the settings window did not appear ($language)" >&2; exit 1; }
  for i in "${!settings_tabs[@]}"; do
    window_at "$settings"
    xdotool mousemove $((X + 5 + 20 + i * 88 + 44)) $((Y + 5 + 50 + 40)) click 1
    sleep 1
    window_at "$settings"
    import -window root -crop ${WIDTH}x${HEIGHT}+${X}+${Y} "$out/$language/settings-${settings_tabs[$i]}.png"
  done
  xdotool key Escape
  sleep 0.5
  # A picture passed to the running copy opens in the image editor.
  HOME=$home ASAN_OPTIONS=detect_leaks=0 "$bin" "$picture" >/dev/null 2>&1 || true
  sleep 3
  editor=$(xdotool getactivewindow)
  window_at "$editor"
  import -window root -crop ${WIDTH}x${HEIGHT}+${X}+${Y} "$out/$language/editor.png"
  stop_program
done
echo "screenshots: written to $out"
