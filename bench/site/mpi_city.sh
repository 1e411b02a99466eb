#!/usr/bin/env bash
# The city benchmark's site computed by talvex-site-mpi with 1 and with 2 ranks (each rank
# computes on one thread), printing the wall time of each and the speed-up. Run it on an
# idle machine: ranks that share their cores with other work show that work's load, not
# the program's.
# Usage: mpi_city.sh BUILD_DIR [RANKS...]   (ranks default: 1 2)
set -euo pipefail
build=$1
shift
ranks=("$@")
[ "${#ranks[@]}" -gt 0 ] || ranks=(1 2)
work=$(mktemp -d "${TMPDIR:-/tmp}/talvex-mpi-city.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/site/write_city_site" "$work/city.gpkg"
# Open MPI refuses root unless told, and more ranks than cores unless told.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
# Each rank's own processor time as well, where GNU time is there: on a machine shared
# with other work it shows how the work split, which the wall time cannot.
cpu_time=()
if [ -x /usr/bin/time ]; then
  cpu_time=(/usr/bin/time -f 'rank CPU %U s user, %S s system')
fi
declare -A seconds
for n in "${ranks[@]}"; do
  start=$(date +%s.%N)
  mpirun --oversubscribe -np "$n" "${cpu_time[@]}" "$build/sitempi/talvex-site-mpi" --site "$work/city.gpkg" \
    --field "$work/field-$n.tif" >"$work/out-$n.txt" 2>"$work/err-$n.txt"
  end=$(date +%s.%N)
  seconds[$n]=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  printf 'ranks %d: %.1f s wall\n' "$n" "${seconds[$n]}"
  grep '^rank CPU' "$work/err-$n.txt" || true
done
first=${ranks[0]}
for n in "${ranks[@]:1}"; do
  cmp -s "$work/out-$first.txt" "$work/out-$n.txt" || echo "the printouts of $first and $n ranks differ" >&2
  printf 'speed-up of %d ranks over %d: %.2f x\n' "$n" "$first" "$(awk -v a="${seconds[$first]}" -v b="${seconds[$n]}" 'BEGIN { print a / b }')"
done
