#!/usr/bin/env bash
# talvex-site-mpi against talvex-batch --site on the example site: the same printout and
# the same files, the GeoTIFF band for band, for any number of ranks; and a rank that
# cannot go on ends the whole run with the tool's status.
# Usage: sitempi_test.sh MPIEXEC TALVEX_BATCH TALVEX_SITE_MPI SITE_FILE CASE
#   CASE: ranks-N (N ranks against one process), peer-fails, all-fail, rank-killed
set -euo pipefail
mpiexec=$1 batch=$2 sitempi=$3 site=$4 case=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/one" "$work/many"
# A coarse grid and every tenth direction keep each run to a moment; the grid still has
# 4 x 4 tiles per layer, so 4 ranks share them.
options=(--site "$site" --step 100 --wind-step 10)
# The example site's control points and outline, beside it.
docs=$(dirname "$site")
checks=(--points "$docs/example-site-points.csv" --plant-outline "$docs/example-site-outline.geojson" --zone-class 3)
mpi() { "$mpiexec" --oversubscribe "$@"; }

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The status of a command that is expected to fail, without set -e ending the script; its
# output goes to OUT and ERR.
status_of() {
  local out=$1 err=$2 status=0
  shift 2
  "$@" >"$out" 2>"$err" || status=$?
  echo "$status"
}

same_raster() {
  local a=$1 b=$2
  gdalinfo -checksum "$a" | grep Checksum >"$work/a.sums"
  gdalinfo -checksum "$b" | grep Checksum >"$work/b.sums"
  [ -s "$work/a.sums" ] || fail "$a has no band"
  diff "$work/a.sums" "$work/b.sums" || fail "the bands' checksums of $a and $b differ"
  # Every band's values as raw bytes, one band after the other: equal bit for bit, not
  # only to a printed precision.
  gdal_translate -q -of ENVI "$a" "$work/a.raw"
  gdal_translate -q -of ENVI "$b" "$work/b.raw"
  cmp "$work/a.raw" "$work/b.raw" || fail "the bands of $a and $b differ"
}

case $case in
ranks-*)
  ranks=${case#ranks-}
  "$batch" "${options[@]}" "${checks[@]}" --field "$work/one/field.tif" --isolines "$work/one/lines.geojson" \
    --points-out "$work/one/points.csv" --contributions-out "$work/one/contributions.csv" \
    --protection-zone "$work/one/zone.gpkg" >"$work/one.out"
  "$batch" "${options[@]}" --field "$work/one/field.xyz" >/dev/null
  mpi -np "$ranks" "$sitempi" "${options[@]}" "${checks[@]}" --field "$work/many/field.tif" \
    --isolines "$work/many/lines.geojson" --points-out "$work/many/points.csv" \
    --contributions-out "$work/many/contributions.csv" --protection-zone "$work/many/zone.gpkg" \
    >"$work/many.out" 2>"$work/many.err"
  mpi -np "$ranks" "$sitempi" "${options[@]}" --field "$work/many/field.xyz" >/dev/null
  diff "$work/one.out" "$work/many.out" || fail "the printouts differ"
  grep -q "the correction of the 1986 norm" "$work/one.out" && fail "a rhumb table corrected without a rose"
  grep -q "^Control points: 6$" "$work/one.out" || fail "the control points not printed"
  [ "$(grep -c 'calculating the site: 50 %' "$work/many.err")" = 1 ] || fail "progress not printed once"
  diff <(ls "$work/one") <(ls "$work/many") || fail "other files written"
  [ "$(ls "$work/one" | grep -c '^field_.*\.tif$')" -ge 2 ] || fail "too few fields written"
  for file in "$work"/one/*; do
    name=$(basename "$file")
    case $name in
    *.tif) same_raster "$file" "$work/many/$name" ;;
    # A GeoPackage stamps the time it was written: its layers are compared.
    *.gpkg) diff <(ogrinfo -ro -al -q "$file" | grep -v '^INFO') <(ogrinfo -ro -al -q "$work/many/$name" | grep -v '^INFO') ||
      fail "$name differs" ;;
    *) cmp "$file" "$work/many/$name" || fail "$name differs" ;;
    esac
  done
  ;;
peer-fails)
  # Rank 1 alone is given a site it cannot read; rank 0 reads a good one.
  echo "not a site" >"$work/bad.geojson"
  status=$(status_of /dev/null "$work/err" mpi -np 1 "$sitempi" "${options[@]}" --field "$work/many/field.tif" \
    : -np 1 "$sitempi" --site "$work/bad.geojson" --step 100 --wind-step 10 --field "$work/many/field.tif")
  expected=$(status_of /dev/null /dev/null "$batch" --site "$work/bad.geojson")
  [ "$expected" != 0 ] || fail "talvex-batch reads a bad site"
  [ "$status" = "$expected" ] || fail "status $status, not $expected"
  [ "$(grep -c "^talvex-site-mpi (rank 1): " "$work/err")" = 1 ] || fail "no single message from rank 1: $(cat "$work/err")"
  [ -z "$(ls "$work/many")" ] || fail "a file was written"
  ;;
all-fail)
  status=$(status_of /dev/null "$work/err" mpi -np 3 "$sitempi" --site "$work/missing.gpkg")
  expected=$(status_of /dev/null "$work/batch.err" "$batch" --site "$work/missing.gpkg")
  [ "$expected" != 0 ] || fail "talvex-batch reads a missing site"
  [ "$status" = "$expected" ] || fail "status $status, not $expected"
  diff <(grep '^talvex-batch: ' "$work/batch.err" | sed 's/^talvex-batch: //') <(grep '^talvex-site-mpi: ' "$work/err" | sed 's/^talvex-site-mpi: //') ||
    fail "not talvex-batch's message once"
  ;;
rank-killed)
  # A rank that dies (here before it even starts MPI) ends the job, and nothing is written.
  status=$(status_of /dev/null /dev/null mpi -np 1 "$sitempi" "${options[@]}" --field "$work/many/field.tif" \
    : -np 1 sh -c 'kill -KILL $$')
  [ "$status" != 0 ] || fail "the run ended well"
  [ -z "$(ls "$work/many")" ] || fail "a file was written"
  ;;
*)
  fail "unknown case $case"
  ;;
esac
