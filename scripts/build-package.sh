#!/usr/bin/env bash
# Builds the Debian package talvex_<version>_amd64.deb in build-package/: a release build
# with Debian's hardening flags, installed below /usr and packed by CPack. Prints the
# package's path last.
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
rm -f "$build"/talvex_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/talvex_*_amd64.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "CPack made no single talvex_<version>_amd64.deb in $build" >&2
  exit 1
fi
echo "${debs[0]}"
