#!/usr/bin/env bash
# Installs what is missing, builds Talvex and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEX_WERROR=OFF -DTALVEX_BUILD_TESTS=OFF -DTALVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build

first_example=(MAC=0.05 H=50 D=2 dT=100 M=20 W0=10 Xf=1 A=200 F=1 U=3)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running talvex-batch on the first worked example instead."
  exec build/cli/talvex-batch "${first_example[@]}"
fi
exec build/app/talvex
