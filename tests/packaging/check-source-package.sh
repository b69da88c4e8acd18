#!/bin/sh
# Builds the source package with tools/build-source-package.sh, checks what
# dpkg-buildpackage made with check-package.sh (lintian on the .changes:
# source, package and debug symbols), and holds its package to the CPack one
# of tools/build-deb.sh: the same files with the same modes and, but for the
# launcher and the program, the same bytes, and the same control fields. Then builds
# the upstream tarball on its own (check-tarball.sh) and the package with
# each kind of Debian version (check-versions.sh).
# Needs no root. Usage: check-source-package.sh [OUT_DIR [CPACK_BUILD_DIR]]
#   (defaults build-dpkg and build-deb, where the CPack package is brought
#   up to date first)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build-dpkg"}
cpack_build=${2:-"$root/build-deb"}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$root/tools/build-source-package.sh" "$out" 2>&1 | tee "$log"
# tee hides the build's status: the .changes below is its proof, and the
# package build ran the tests that need no X server.
set -- "$out"/ringcast_*.changes
[ $# -eq 1 ] && [ -f "$1" ] || { echo "check-source-package.sh: expected one .changes in $out" >&2; exit 1; }
changes=$1
set -- "$out"/ringcast-*/obj-*/compile_commands.json
[ -f "$1" ] || { echo "check-source-package.sh: no compile_commands.json under $out" >&2; exit 1; }
status=0
"$root/tests/packaging/check-package.sh" "$changes" "$(dirname "$1")" || status=1

fail() { echo "FAIL: $*"; status=1; }
grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$log" || fail "dh_auto_test ran no tests, or some failed"
set -- "$out"/ringcast_*.dsc
[ -f "$1" ] || fail "no source package (.dsc) in $out"
deb=$(echo "$out"/ringcast_*_*.deb)
BUILD_DIR=$cpack_build "$root/tools/build-deb.sh" >/dev/null
set -- "$cpack_build"/ringcast_*.deb
cpack=$1
a=$(mktemp -d) b=$(mktemp -d)
trap 'rm -rf "$log" "$a" "$b" "$a".* "$b".*' EXIT
dpkg-deb -c "$cpack" | awk '$6 != "./" { print $1, $2, $6 }' >"$a.files"
dpkg-deb -c "$deb" | awk '$6 != "./" { print $1, $2, $6 }' >"$b.files"
diff -u "$a.files" "$b.files" || fail "the packages hold different files"
dpkg-deb -f "$cpack" | grep -v -e '^Installed-Size:' -e '^$' | sort >"$a.fields"
dpkg-deb -f "$deb" | grep -v -e '^Installed-Size:' -e '^$' | sort >"$b.fields"
diff -u "$a.fields" "$b.fields" || fail "the control fields differ"
rm "$a.files" "$b.files" "$a.fields" "$b.fields"
dpkg-deb -x "$cpack" "$a"
dpkg-deb -x "$deb" "$b"
rm "$a/usr/bin/ringcast" "$b/usr/bin/ringcast" "$a/usr/libexec/ringcast/ringcast" "$b/usr/libexec/ringcast/ringcast"
diff -r "$a" "$b" || fail "the packages' files differ"

# The upstream tarball without debian/, then every kind of Debian version.
set -- "$out"/ringcast_*.orig.tar.xz
"$root/tests/packaging/check-tarball.sh" "$1" || fail "the upstream tarball does not build on its own"
set -- "$out"/ringcast-*/debian
"$root/tests/packaging/check-versions.sh" "$(dirname "$1")" || fail "a Debian version does not build the package"

[ $status -eq 0 ] && echo "check-source-package.sh: $(basename "$changes") is clean and its package holds what $(basename "$cpack") holds"
exit $status
