#!/usr/bin/env bash
# Only talvex-site-mpi links MPI: the batch tool, the window and their modules start as
# they did. Usage: only_it_links_mpi.sh TALVEX_SITE_MPI PROGRAM_OR_MODULE...
set -euo pipefail
mpi_program=$1
shift
for program in "$@"; do
  [ -f "$program" ] || { echo "FAIL: no $program" >&2; exit 1; }
  if ldd "$program" | grep libmpi; then
    echo "FAIL: $program links MPI" >&2
    exit 1
  fi
done
ldd "$mpi_program" | grep 'libmpi\.so' >/dev/null || { echo "FAIL: $mpi_program does not link MPI" >&2; exit 1; }
