#!/usr/bin/env bash
# Builds the Debian packages (talvex, and talvex-mpi with the cluster's program) and checks
# them the way a user's machine meets them: the desktop entry and metainfo validated,
# lintian, installed with apt, the installed programs run (talvex-batch on the first
# worked example, talvex-site-mpi under mpirun against talvex-batch --site, the window
# under a virtual display), then removed again without leaving anything behind.
#
# It installs and removes the packages "talvex" and "talvex-mpi" on this machine (as root,
# or through sudo); packages of those names installed before are removed first. CI runs it
# after the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/virtual-display.sh

bash scripts/install-deps.sh --with-tests

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d "${TMPDIR:-/tmp}/talvex-package.XXXXXX")
xvfb_pid=""
wm_pid=""
talvex_pid=""
installed=no
cleanup() {
  for pid in "$talvex_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  # A check that failed after the install still takes the package away again.
  if [ "$installed" = yes ]; then
    "${sudo_cmd[@]}" apt-get remove --purge -y -q talvex talvex-mpi >/dev/null 2>&1
  fi
  rm -rf "$work"
}

passed=0
finish() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    echo "package-check: stopped at: ${current_step:-setup}" >&2
    for log in "$work"/*.log; do
      [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
    done
    echo "package: $passed passed, 1 failed"
  else
    echo "package: $passed passed, 0 failed"
  fi
}
trap 'finish; cleanup' EXIT
step() {
  current_step=$1
  echo "== $1"
}
pass() {
  passed=$((passed + 1))
}

# --- The package: a release build with Debian's hardening flags, made by CPack ---
step "Release build and package"
bash scripts/build-package.sh | tee "$work/build.txt"
built=$(tail -n 1 "$work/build.txt")
built_mpi=$(tail -n 2 "$work/build.txt" | head -n 1)
# apt reads local packages as its own unprivileged user.
mkdir -m 755 "$work/deb"
install -m 644 "$built" "$built_mpi" "$work/deb/"
deb=$work/deb/$(basename "$built")
mpi_deb=$work/deb/$(basename "$built_mpi")
version=$(dpkg-deb -f "$deb" Version)
echo "Built $(basename "$deb") and $(basename "$mpi_deb")"
dpkg-deb -f "$deb" Package Version Section Maintainer Depends
dpkg-deb -f "$mpi_deb" Package Version Section Depends
pass

step "Package metadata"
[ "$(dpkg-deb -f "$deb" Package)" = talvex ]
[ "$(dpkg-deb -f "$deb" Section)" = science ]
[ "$(basename "$deb")" = "talvex_${version}_amd64.deb" ]
# dpkg-shlibdeps found the libraries the programs link.
for library_package in libqt6widgets6 libqcustomplot2.1-qt6 libxlsxwriter4 libuemf0 libgdal32 libpng16-16 libc6; do
  grep -q "\b$library_package\b" <<<"$(dpkg-deb -f "$deb" Depends)" || {
    echo "Depends lacks $library_package" >&2
    exit 1
  }
done
dpkg-deb -x "$deb" "$work/contents"
head -n 1 "$work/contents/usr/share/doc/talvex/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
# talvex-mpi: the same version, the MPI program alone, Open MPI's library (found in the
# binary) and its launcher; the main package holds no MPI at all.
[ "$(dpkg-deb -f "$mpi_deb" Package)" = talvex-mpi ]
[ "$(dpkg-deb -f "$mpi_deb" Version)" = "$version" ]
[ "$(basename "$mpi_deb")" = "talvex-mpi_${version}_amd64.deb" ]
for library_package in libopenmpi3 openmpi-bin; do
  grep -q "\b$library_package\b" <<<"$(dpkg-deb -f "$mpi_deb" Depends)" || {
    echo "talvex-mpi's Depends lacks $library_package" >&2
    exit 1
  }
done
if grep -q mpi <<<"$(dpkg-deb -f "$deb" Depends)"; then
  echo "the main package depends on MPI" >&2
  exit 1
fi
# The listings are read whole first: grep -q stops reading at its first match.
mpi_listing=$(dpkg-deb -c "$mpi_deb")
main_listing=$(dpkg-deb -c "$deb")
grep -q '\./usr/bin/talvex-site-mpi$' <<<"$mpi_listing"
if grep -q 'talvex-site-mpi' <<<"$main_listing"; then
  echo "the main package holds talvex-site-mpi" >&2
  exit 1
fi
pass

step "Desktop entry and metainfo"
desktop-file-validate "$work/contents/usr/share/applications/org.example.Talvex.desktop"
appstreamcli validate --no-net "$work/contents/usr/share/metainfo/org.example.Talvex.metainfo.xml"
pass

step "lintian"
# Errors fail the check; warnings and notes are shown for the record.
lintian --fail-on error --info --display-level ">=info" "$deb" "$mpi_deb" | tee "$work/lintian.txt"
pass

# --- Installing it ---
for package in talvex talvex-mpi; do
  if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ]; then
    echo "Removing the $package package installed before"
    "${sudo_cmd[@]}" apt-get remove --purge -y -q "$package" >/dev/null
  fi
done
# What the packages need comes first, so that the install adds the packages alone.
"${sudo_cmd[@]}" apt-get satisfy -y -q --no-install-recommends \
  "$(dpkg-deb -f "$deb" Depends), $(dpkg-deb -f "$mpi_deb" Depends | sed 's/talvex ([^)]*),\? *//')" >/dev/null
# The packages' paths that exist before they are installed (the shared folders): after the
# removal every other path of the packages must be gone.
for package_file in "$deb" "$mpi_deb"; do
  dpkg-deb -c "$package_file" | awk '{ print $6 }' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$'
done | sort -u >"$work/paths.txt"
while read -r path; do
  [ -e "$path" ] && echo "$path"
done <"$work/paths.txt" >"$work/before.txt" || true

step "apt-get install ./talvex_${version}_amd64.deb ./talvex-mpi_${version}_amd64.deb"
installed=yes
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "$deb" "$mpi_deb"
[ "$(dpkg-query -W -f='${Status} ${Version}' talvex)" = "install ok installed $version" ]
[ "$(dpkg-query -W -f='${Status} ${Version}' talvex-mpi)" = "install ok installed $version" ]
pass

step "Installed files"
for path in /usr/bin/talvex /usr/bin/talvex-batch \
  /usr/share/applications/org.example.Talvex.desktop /usr/share/metainfo/org.example.Talvex.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/org.example.Talvex.svg \
  /usr/share/icons/hicolor/48x48/apps/org.example.Talvex.png /usr/share/doc/talvex/copyright \
  /usr/share/talvex/example-site.gpkg; do
  [ -f "$path" ] || {
    echo "missing: $path" >&2
    exit 1
  }
done
[ "$(man -w talvex-batch)" = /usr/share/man/man1/talvex-batch.1.gz ]
grep -q -- '--profile' <<<"$(LC_ALL=C.UTF-8 MANWIDTH=80 man talvex-batch 2>/dev/null)"
grep -q 'talvex-batch' <<<"$(LC_ALL=C.UTF-8 MANWIDTH=80 man talvex 2>/dev/null)"
batch_version=$(env -u DISPLAY /usr/bin/talvex-batch --version)
[ "${batch_version%%$'\n'*}" = "talvex-batch $version" ]
window_version=$(env -u DISPLAY -u QT_QPA_PLATFORM /usr/bin/talvex --version)
[ "${window_version%%$'\n'*}" = "talvex $version" ]
pass

step "talvex-batch on the first worked example"
cd "$work"
/usr/bin/talvex-batch MAC=0.05 H=50 D=2 dT=100 M=20 W0=10 Xf=1 A=200 F=1 U=3 --profile profile.csv >batch.txt
cat batch.txt
for line in "Finished calculation (2270 records found)" "Cm = 0.101616986095905" "Xm = 708.871337890625" \
  "Cmn = 0.101488217711449" "Xmn = 718.985656738281" "Um = 2.87194609642029" "MTO = 9.84087467193604"; do
  grep -qxF "$line" batch.txt || {
    echo "missing from the output: $line" >&2
    exit 1
  }
done
[ "$(wc -l <profile.csv)" -eq 2271 ]
[ "$(sed -n 3p profile.csv)" = "1,1.17576553293475E-6" ]
grep -q '^2269,0\.04997' profile.csv
cd - >/dev/null
pass

step "The modules where the installed programs find them"
modules=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/talvex
for module in talvex-zonefile talvex-workbook talvex-vectorpictures talvex-site talvex-sitewindow \
  talvex-batch-pictures talvex-batch-report talvex-batch-zones; do
  [ -f "$modules/$module.so" ] || {
    echo "missing: $modules/$module.so" >&2
    exit 1
  }
done
pass

step "talvex-batch loads one output of each family from its installed modules"
cd "$work"
# The tool itself links neither Qt nor GDAL; its modules do.
if ldd /usr/bin/talvex-batch | grep -E 'libQt6|libgdal'; then
  echo "talvex-batch links Qt or GDAL itself" >&2
  exit 1
fi
env -u DISPLAY -u QT_QPA_PLATFORM /usr/bin/talvex-batch MAC=0.05 H=50 D=2 dT=100 M=20 W0=10 Xf=1 A=200 F=1 U=3 \
  --map map.png --report report.pdf --zones zones.gpkg >/dev/null
[ "$(head -c 4 map.png | od -An -c | tr -d ' ')" = '211PNG' ]
[ "$(head -c 5 report.pdf)" = '%PDF-' ]
ogrinfo -ro -so zones.gpkg mac_zones | grep -q 'Feature Count: 4'
# The installed example site, calculated with the settings it stores.
env -u DISPLAY -u QT_QPA_PLATFORM /usr/bin/talvex-batch --site /usr/share/talvex/example-site.gpkg \
  --site-map site.png >site.txt
grep -q '^Site: 8 sources from /usr/share/talvex/example-site.gpkg, positions in WGS 84 / UTM zone 33N$' site.txt
grep -q '^Group SO2+NO2 ' site.txt
[ "$(head -c 4 site_dust.png | od -An -c | tr -d ' ')" = '211PNG' ]
cd - >/dev/null
pass

step "talvex-site-mpi under mpirun writes what talvex-batch --site writes"
cd "$work"
[ "$(man -w talvex-site-mpi)" = /usr/share/man/man1/talvex-site-mpi.1.gz ]
grep -q -- '--site-map' <<<"$(LC_ALL=C.UTF-8 MANWIDTH=80 man talvex-site-mpi 2>/dev/null)"
mpi_version=$(env -u DISPLAY /usr/bin/talvex-site-mpi --version)
[ "${mpi_version%%$'\n'*}" = "talvex-site-mpi $version" ]
if ldd /usr/bin/talvex-batch | grep -q libmpi; then
  echo "talvex-batch links MPI" >&2
  exit 1
fi
mkdir mpi
# Open MPI refuses root unless told, and the ranks may be more than this machine's cores.
(cd mpi && env -u DISPLAY -u QT_QPA_PLATFORM OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 \
  mpirun --oversubscribe -np 2 /usr/bin/talvex-site-mpi --site /usr/share/talvex/example-site.gpkg \
  --site-map site.png >site.txt)
cat mpi/site.txt
cmp site.txt mpi/site.txt
for picture in site_*.png; do
  cmp "$picture" "mpi/$picture"
done
cd - >/dev/null
pass

step "The installed talvex shows its window"
start_virtual_display "$work"
mkdir -p "$work/home/.config" "$work/run"
chmod 700 "$work/run"
(cd "$work" && exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" /usr/bin/talvex >"$work/talvex.log" 2>&1) &
talvex_pid=$!
windows=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name "^Talvex $version")
window=${windows%%$'\n'*}
[ -n "$window" ]
DISPLAY=$display xwininfo -id "$window" | grep -E 'Width|Height|Map State'
# The window manager gets the program's icon, and the window's class is the one the
# menu entry names, so docks and task bars match the window to the entry.
icon=$(DISPLAY=$display xprop -id "$window" _NET_WM_ICON)
grep -q '^_NET_WM_ICON(CARDINAL) =' <<<"$icon"
wm_class=$(DISPLAY=$display xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
entry_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/org.example.Talvex.desktop)
echo "WM_CLASS class: $wm_class, StartupWMClass: $entry_class"
[ -n "$wm_class" ] && [ "$wm_class" = "$entry_class" ]
# Closed as a user closes it, the program ends normally.
DISPLAY=$display xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
status=0
timeout 30 tail --pid="$talvex_pid" -f /dev/null || status=$?
if [ "$status" -ne 0 ]; then
  kill "$talvex_pid" 2>/dev/null
  echo "talvex did not close" >&2
  exit 1
fi
wait "$talvex_pid"
talvex_pid=""
pass

step "apt-get remove --purge talvex talvex-mpi"
"${sudo_cmd[@]}" apt-get remove --purge -y -q talvex talvex-mpi
installed=no
for package in talvex talvex-mpi; do
  if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ]; then
    echo "$package is still installed" >&2
    exit 1
  fi
done
left=$(while read -r path; do
  [ -e "$path" ] && ! grep -qxF "$path" "$work/before.txt" && echo "$path"
done <"$work/paths.txt" || true)
if [ -n "$left" ]; then
  echo "left behind after the removal:" >&2
  echo "$left" >&2
  exit 1
fi
records=$(compgen -G '/var/lib/dpkg/info/talvex.*' || true; compgen -G '/var/lib/dpkg/info/talvex-mpi.*' || true)
if [ -n "$records" ]; then
  echo "dpkg still keeps records of the packages:" $records >&2
  exit 1
fi
pass
