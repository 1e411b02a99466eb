#!/usr/bin/env bash
# Builds the Debian packages talvex_<version>_amd64.deb and talvex-mpi_<version>_amd64.deb
# (talvex-site-mpi, for clusters) in build-package/: a release build with Debian's
# hardening flags, installed below /usr and packed by CPack. Prints the path of
# talvex-mpi's package, then the main package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTALVEX_BUILD_TESTS=OFF -DTALVEX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/talvex_*.deb "$build"/talvex-mpi_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
for name in talvex-mpi talvex; do
  debs=("$build"/"$name"_*_amd64.deb)
  if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "CPack made no single ${name}_<version>_amd64.deb in $build" >&2
    exit 1
  fi
  echo "${debs[0]}"
done
