#!/usr/bin/env bash
# Remakes the README's pictures of the real windows: the program runs under Xvfb with openbox in
# a fresh home folder, xdotool opens its windows and ImageMagick's import takes the pictures.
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
echo "screenshots: written to $out"
