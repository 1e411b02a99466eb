#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer, the libraries under test instrumented
# too, and runs each for SECONDS (default 600), two at a time at the lowest priority.
#
#   bash scripts/fuzz.sh [SECONDS]
#
# New inputs go to build-fuzz/corpus/<target>, findings (crashes, timeouts, running out
# of memory) to build-fuzz/findings/<target>, each run's log to build-fuzz/logs. Once a
# finding is mended, its input belongs in fuzz/corpus/<target>/, where CTest replays it.
# Inputs that took over ten seconds are kept there too (slow-unit-*) and counted apart:
# at the lowest priority on a busy machine that can be the machine, so replay one alone
# (build-fuzz/fuzz/.../<target> FILE) before taking it for a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
bash scripts/install-deps.sh
bash scripts/install-deps.sh --with-fuzzing

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_FUZZ=ON \
  -DTALVEX_BUILD_GUI=OFF -DTALVEX_BUILD_TESTS=OFF -DTALVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j 2

# What each target needs beyond the defaults: the registry reader gets inputs of more than
# a megabyte from the start (where a reader that is not linear shows), the number
# conversion numbers of thousands of digits; every target is held to 2 GiB of memory.
options_for() {
  case "$1" in
    fuzz_registry_file) echo "-max_len=1100000 -len_control=0 -timeout=60" ;;
    fuzz_parse_number) echo "-max_len=8192" ;;
    fuzz_batch_args) echo "-max_len=1024 -timeout=60" ;;
    *) echo "-max_len=65536" ;;
  esac
}

# Absolute paths: a target may change its working folder (the batch tool's runs in a
# scratch folder).
run_target() {
  local binary=$1 name out
  name=$(basename "$binary")
  out="$PWD/build-fuzz"
  mkdir -p "$out/corpus/$name" "$out/findings/$name" "$out/logs"
  # shellcheck disable=SC2046
  nice -n 19 "$PWD/$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name/" $(options_for "$name") \
    "$out/corpus/$name" "$PWD/fuzz/corpus/$name" >"$out/logs/$name.log" 2>&1 || true
}
export -f run_target options_for
export seconds

mapfile -t targets < <(find build-fuzz/fuzz -type f -name 'fuzz_*' -perm -u+x | sort)
echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, two at a time"
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'run_target "$1"' _ {}

status=0
for binary in "${targets[@]}"; do
  name=$(basename "$binary")
  log="build-fuzz/logs/$name.log"
  counters=$(sed -n 's/^INFO: Loaded 1 modules *(\([0-9]*\) inline.*/\1/p' "$log" | head -1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) .*/\1 \2/p' "$log" | tail -1)
  findings=$(find "build-fuzz/findings/$name" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "build-fuzz/findings/$name" -type f -name 'slow-unit-*' | wc -l)
  printf '%-20s %10s runs  cov %6s of %6s counters  ft %6s  findings %s  slow %s\n' "$name" "${runs:-?}" \
    "${coverage%% *}" "${counters:-?}" "${coverage##* }" "$findings" "$slow"
  [ -n "$runs" ] && [ "$findings" -eq 0 ] || status=1
done
exit "$status"
