#!/usr/bin/env bash
# Installs every Debian package the program and its tests need. Idempotent and quiet.
set -euo pipefail

PKGS=(
  # build
  cmake ninja-build g++ pkg-config ccache
  # product
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-image-formats-plugins
  libgif-dev libpugixml-dev libcurl4-openssl-dev libzip-dev zlib1g-dev zip unzip
  libxcb1-dev libxcb-keysyms1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-shape0-dev libxcb-xtest0-dev libpng-dev libdeflate-dev
  qtkeychain-qt6-dev qt6-translations-l10n qt6-gtk-platformtheme qt6-xdgdesktopportal-platformtheme ffmpeg xdg-utils gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libgl-dev libxkbcommon-dev
  # tests
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev libssl-dev openssl
  python3-pyftpdlib tinyproxy xvfb xauth xdotool xclip x11-utils x11-xserver-utils x11-xkb-utils dbus dbus-x11 openbox pulseaudio pulseaudio-utils
  fonts-liberation2 fonts-crosextra-carlito adwaita-icon-theme qt6-svg-dev
  imagemagick gifsicle giflib-tools trayer scrot
)

# The fuzz targets (scripts/fuzz.sh) need clang and its libFuzzer runtime.
if [ "${1:-}" = "--fuzz" ]; then
  PKGS+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
