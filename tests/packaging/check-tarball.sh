#!/bin/sh
# The upstream tarball on its own, as any distribution builds it: it holds
# no debian/, and it configures, builds, passes its tests that need no X
# server and installs to a DESTDIR, where nothing of Debian's lands and the
# program names the tarball's version.
# Needs no root. Usage: check-tarball.sh TARBALL   (ringcast_VERSION.orig.tar.xz)
set -eu
tarball=$1
jobs=${JOBS:-$(nproc)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

version=$(basename "$tarball" | sed -n 's/^ringcast_\(.*\)\.orig\.tar\..*$/\1/p')
[ -n "$version" ] || fail "$tarball: not named ringcast_VERSION.orig.tar.*"
tar -C "$scratch" -xf "$tarball"
src=$scratch/ringcast-$version
[ -f "$src/CMakeLists.txt" ] || fail "$tarball holds no ringcast-$version/CMakeLists.txt"
[ ! -e "$src/debian" ] || fail "$tarball holds debian/"

build=$scratch/build
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE '^(x11|wayland|e2e|long|packaging)$' | tail -n 3
DESTDIR=$scratch/installed cmake --install "$build" >/dev/null

tree=$scratch/installed
[ -x "$tree/usr/bin/ringcast" ] || fail "no /usr/bin/ringcast installed"
[ -x "$tree/usr/libexec/ringcast/ringcast" ] || fail "no /usr/libexec/ringcast/ringcast installed"
[ -f "$tree/usr/share/applications/ringcast.desktop" ] || fail "no menu entry installed"
debian=$(cd "$tree" && find . -path './usr/share/doc/*' -o -path '*lintian*' -o -name '*.Debian*')
[ -z "$debian" ] || fail "installs Debian's files: $debian"
said=$("$tree/usr/bin/ringcast" --version)
[ "$said" = "ringcast $version" ] || fail "ringcast --version says \"$said\", not \"ringcast $version\""
echo "check-tarball.sh: $(basename "$tarball") configures, builds, passes its tests and installs on its own ($said)"
