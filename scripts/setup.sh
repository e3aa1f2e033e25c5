#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and only those missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  qt6-base-dev qt6-svg-dev libgl-dev
  libfontconfig-dev
  libicu-dev libjpeg62-turbo-dev libre2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev sqlite3
  clang libclang-rt-dev
  wpolish strace
  at-spi2-core python3-pyatspi dbus-x11
  xvfb openbox xdotool
  poppler-utils
  dpkg-dev debootstrap
  xvfb
  xauth
  openbox
  xdotool
  dbus-x11
  at-spi2-core
  python3-pyatspi
  imagemagick
  dpkg-dev debootstrap
  poppler-utils
  poppler-utils
  at-spi2-core python3-pyatspi dbus-x11
  xvfb openbox xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
