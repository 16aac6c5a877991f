#!/usr/bin/env bash
# Installs what a fresh Debian/Ubuntu machine lacks to build, run and test the
# workbench. Installs nothing that is already there, so it may run any number of times.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libxkbcommon-dev
  portaudio19-dev libasound2-dev alsa-utils
  libssl-dev libsndfile1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  xvfb xauth fonts-wqy-microhei
  libx11-dev qt6-translations-l10n openbox xdotool x11-utils x11-xserver-utils
  clang libclang-rt-dev
  libpulse-dev pulseaudio pulseaudio-utils libasound2-plugins
  desktop-file-utils appstream groff-base weston qt6-wayland
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends "${missing[@]}"
fi
