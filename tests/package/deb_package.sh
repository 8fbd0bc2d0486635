#!/usr/bin/env bash
# The Debian package as a user gets it: cpack -G DEB of this build, its
# library dependencies found by dpkg-shlibdeps, its menu entry and metainfo
# valid, its icons the sizes they claim, installed by dpkg into a fresh root,
# its installed program answering --version, and apt on this system finding
# every dependency.
#   deb_package.sh BUILD_DIR VERSION   (no X server needed)
set -euo pipefail
BUILD=$1 VERSION=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$(ls "$work"/out/ostrel-gif-maker_"$VERSION"_*.deb) || { ls -l "$work/out"; echo "FAIL: no .deb"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb"

depended=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | awk '{print $1}')
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libx11-6 libxext6 libxcb1; do
  grep -qxF "$library" <<<"$depended" || fail "Depends lacks $library (from shlibdeps)"
done

id=org.ostrel.GifMaker
dpkg-deb -x "$deb" "$work/files"
for path in usr/bin/ostrel-gif-maker usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/$id.svg; do
  [ -s "$work/files/$path" ] || fail "/$path is not in the package"
done
desktop-file-validate "$work/files/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/files/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
for size in 16 22 24 32 48 64 128 256; do
  png="$work/files/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}x${size} icon"
done

# A fresh root: nothing in it but what dpkg itself needs to record packages.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# Its libraries are not in this root, hence --force-depends.
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i into a fresh root"; }
echo "installed into a fresh root:"
dpkg --root="$root" -L ostrel-gif-maker | sed 's/^/    /'
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}\n' ostrel-gif-maker | grep -qx 'install ok installed' ||
  fail "dpkg does not record it as installed"
"$root/usr/bin/ostrel-gif-maker" --version | grep -qx "ostrel-gif-maker $VERSION" ||
  fail "the installed program does not answer --version"

# apt resolves every dependency on this system, as `apt install ./file.deb` would.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get cannot install the package here"; }
grep '^Inst ostrel-gif-maker' "$work/apt.log" || fail "apt-get would not install the package"

[ "$failures" = 0 ] || exit 1
echo "PASS: the package builds, validates, installs into a fresh root and resolves with apt"
