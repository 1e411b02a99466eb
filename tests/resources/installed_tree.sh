#!/usr/bin/env bash
# Checks of what `cmake --install` puts below a prefix, made with the desktop's and the
# manual's own tools.
#   installed_tree.sh install BUILD_DIR ROOT   install the build below ROOT (prefix /opt/talvex)
#   installed_tree.sh CHECK ROOT [SOURCE_DIR]  run one check on that tree
set -euo pipefail

id=org.example.Talvex
check=$1
if [ "$check" = install ]; then
  build=$2 root=$3
  rm -rf "$root"
  DESTDIR="$root" cmake --install "$build" --prefix /opt/talvex >/dev/null
  exit 0
fi
root=$2
prefix=$root/opt/talvex
icon_sizes=(16 22 24 32 48 64 128 256)
# The programs with a manual page: the cluster's program too where it was built.
programs=(talvex talvex-batch)
if [ "${TALVEX_WITH_MPI:-0}" = 1 ]; then
  programs+=(talvex-site-mpi)
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The programs as a user without a display starts them.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 "$@"
}

case $check in
layout)
  # Exactly these files, each where the FHS and the desktop specifications put it.
  expected=(
    bin/talvex bin/talvex-batch
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    share/man/man1/talvex.1.gz share/man/man1/talvex-batch.1.gz
    share/doc/talvex/README.md share/doc/talvex/LICENSE share/doc/talvex/copyright
    share/doc/talvex/changelog.gz
    share/talvex/example-site.gpkg
  )
  if [ "${TALVEX_WITH_MPI:-0}" = 1 ]; then
    expected+=(bin/talvex-site-mpi share/man/man1/talvex-site-mpi.1.gz share/doc/talvex-mpi/copyright
      share/doc/talvex-mpi/changelog.gz)
  fi
  # The modules the programs load on the first use of a command, in the library folder.
  for module in talvex-batch-pictures talvex-batch-report talvex-batch-zones talvex-site talvex-sitewindow \
    talvex-vectorpictures talvex-workbook talvex-zonefile; do
    expected+=("lib/talvex/$module.so")
  done
  for size in "${icon_sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
  done
  diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -printf '%P\n' | sort) ||
    fail "the installed files differ from the expected ones (- expected, + installed)"
  for program in "${programs[@]}"; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  done
  # Each bitmap is a PNG of its folder's size with an alpha channel.
  for size in "${icon_sizes[@]}"; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    grep -q "PNG image data, $size x $size, 8-bit/color RGBA" <<<"$(file "$png")" ||
      fail "$(file "$png")"
  done
  ;;
validate)
  desktop-file-validate "$prefix/share/applications/$id.desktop"
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
  # The software centre's view: compose a catalogue from the tree as a distribution
  # does; the component must come out with its name from the desktop entry and its icon.
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  appstreamcli compose --no-net --prefix=/opt/talvex --origin=talvex --result-root="$out" \
    --print-report=full "$root" >"$out/report.txt" 2>&1 || { cat "$out/report.txt"; fail "compose failed"; }
  catalog=$(find "$out" -name '*.xml.gz' -print -quit)
  [ -n "$catalog" ] || { cat "$out/report.txt"; fail "compose wrote no catalogue"; }
  components=$(zcat "$catalog")
  grep -q "<id>$id</id>" <<<"$components" || fail "the catalogue lacks $id"
  grep -q '<icon type="cached"' <<<"$components" || { cat "$out/report.txt"; fail "the catalogue has no icon"; }
  for size in 64 128; do
    [ -n "$(find "$out" -path "*icons*${size}x${size}*" -name "*.png")" ] || fail "no ${size}x${size} icon cached"
  done
  ;;
screenshots)
  # The metainfo's screenshots are the pictures in the source's docs/ folder.
  source_dir=$3
  images=$(xmllint --xpath '//screenshot/image/text()' "$prefix/share/metainfo/$id.metainfo.xml")
  [ -n "$images" ] || fail "the metainfo names no screenshot"
  for url in $images; do
    grep -q 'PNG image data' <<<"$(file "$source_dir/docs/${url##*/}")" || fail "no picture docs/${url##*/} for $url"
  done
  ;;
man)
  for program in "${programs[@]}"; do
    page=$prefix/share/man/man1/$program.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$program(1) renders with warnings: $warnings"
    # whatis and apropos find the page by its NAME line.
    whatis=$(lexgrog "$page")
    grep -q "\"$program - " <<<"$whatis" || fail "$whatis"
    # Every option --help lists is described in the page.
    text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
    options=$(run "$prefix/bin/$program" --help | grep -oE '^  --[a-z-]+' | tr -d ' ')
    [ -n "$options" ] || fail "$program --help lists no options"
    for option in $options; do
      grep -qe "$option" <<<"$text" || fail "$program(1) does not describe $option"
    done
  done
  ;;
versions)
  # The programs, the manual pages, the metainfo and the changelog name one version.
  version=$(run "$prefix/bin/talvex-batch" --version)
  version=${version%%$'\n'*}
  [[ $version =~ ^talvex-batch\ ([0-9]+\.[0-9]+\.[0-9]+)$ ]] || fail "talvex-batch --version: $version"
  version=${BASH_REMATCH[1]}
  window_version=$(run "$prefix/bin/talvex" --version)
  window_version=${window_version%%$'\n'*}
  [ "$window_version" = "talvex $version" ] || fail "talvex --version: $window_version (talvex-batch: $version)"
  for program in "${programs[@]}"; do
    grep -q "^\.TH .*\"$program $version\"" <<<"$(zcat "$prefix/share/man/man1/$program.1.gz")" ||
      fail "$program(1) is not the page of version $version"
  done
  metainfo_version=$(xmllint --xpath 'string(/component/releases/release[1]/@version)' \
    "$prefix/share/metainfo/$id.metainfo.xml")
  [ "$metainfo_version" = "$version" ] || fail "the metainfo's newest release is $metainfo_version, not $version"
  changelog=$(mktemp)
  zcat "$prefix/share/doc/talvex/changelog.gz" >"$changelog"
  changelog_version=$(dpkg-parsechangelog -l "$changelog" -S Version)
  rm -f "$changelog"
  [ "$changelog_version" = "$version" ] || fail "the changelog's newest entry is $changelog_version, not $version"
  ;;
*)
  fail "unknown check $check"
  ;;
esac
