#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test, then
# builds again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --with-tests

jobs=$(nproc)

echo "== Format"
bash scripts/check-format.sh

# The tests run offscreen and never read or write the user's own settings, registry
# file or documents: each suite run gets a throwaway home of its own, so nothing one
# run remembers reaches the next.
test_homes=()
trap 'rm -rf "${test_homes[@]}"' EXIT
run_tests() {
  local test_home
  test_home=$(mktemp -d "${TMPDIR:-/tmp}/talvex-test-home.XXXXXX")
  test_homes+=("$test_home")
  mkdir -p "$test_home/.config" "$test_home/run"
  chmod 700 "$test_home/run"
  env QT_QPA_PLATFORM=offscreen CTEST_OUTPUT_ON_FAILURE=1 \
    HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" XDG_RUNTIME_DIR="$test_home/run" \
    "$@"
}

echo "== Build (warnings as errors)"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_WERROR=ON >/dev/null
cmake --build build-test -j "$jobs"
echo "== Tests"
run_tests ctest --test-dir build-test -j "$jobs" --timeout 600

echo "== Build (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVEX_WERROR=ON -DTALVEX_SANITIZE=ON \
  -DTALVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
echo "== Tests under the sanitizers"
# Leak reports are off: Qt and fontconfig keep process-lifetime caches that LeakSanitizer
# reports as leaks; addressing errors and undefined behaviour still fail the run.
run_tests env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --timeout 900
