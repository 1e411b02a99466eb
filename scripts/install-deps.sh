#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and its benchmarks need.
# Safe to run again: it asks apt only for what is missing.
set -euo pipefail

# Building and running the program, its manual pages and icons, and its Debian package.
build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxcb1-dev
  libqcustomplot-dev libqcustomplot2.1-qt6
  libuemf-dev libxlsxwriter-dev zlib1g-dev libpng-dev libfontconfig-dev
  libgdal-dev libopenmpi-dev
  fonts-liberation fontconfig
  libgtest-dev libbenchmark-dev
  help2man librsvg2-bin dpkg-dev file
)
# Real components the tests talk to: a CUPS queue printing to PDF and the PDF reader,
# independent readers of the metafiles and workbooks we write, a virtual display with a
# window manager, and the desktop's and Debian's own checkers of the installed files.
test_packages=(
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
  libwmf-bin libreoffice-draw-nogui libreoffice-core-nogui imagemagick
  python3 python3-openpyxl
  gdal-bin python3-shapely openmpi-bin
  locales
  xvfb xauth
  clang-format git
  desktop-file-utils appstream appstream-compose lintian man-db libxml2-utils
  x11-utils xdotool openbox wmctrl xclip
)

want=("${build_packages[@]}")
if [ "${1:-}" = "--with-tests" ]; then
  want+=("${test_packages[@]}")
fi
# The fuzzing command (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes.
if [ "${1:-}" = "--with-fuzzing" ]; then
  want+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
