#!/usr/bin/env bash
# Measures how fast both programs start: runs the start-up benchmark (bench/startup) on a
# virtual display of its own with a window manager, so the window is mapped as on a
# desktop. Prints the benchmark's figures: for each program the median time and that of
# its yardstick (a program that ends at once; a bare Qt Widgets window of the main
# window's size) and the median ratio of the two, run in turn.
#
#   scripts/startup-bench.sh [BUILD_DIR] [benchmark options...]
#
# BUILD_DIR defaults to build; the benchmark is built there first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual-display.sh

build=${1:-build}
shift || true
cmake --build "$build" --target bench_startup >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/talvex-startup.XXXXXX")
xvfb_pid=""
wm_pid=""
cleanup() {
  for pid in "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

start_virtual_display "$work"

env -u WAYLAND_DISPLAY DISPLAY="$display" "$build/bench/startup/bench_startup" "$@"
