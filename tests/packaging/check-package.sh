#!/bin/sh
# Checks a built Debian package as a distributor would: lintian and the
# AppStream validator find nothing, the licence and changelog are in it, and
# the program is hardened, every file compiled with fortify.
# Usage: check-package.sh PACKAGE BUILD_DIR
#   PACKAGE    the .deb, or the .changes of a dpkg-buildpackage run (lintian
#              then checks everything it lists; the rest checks its .deb)
#   BUILD_DIR  the CMake build folder, with its compile_commands.json
set -eu
package=$1 build=$2
for tool in lintian appstreamcli hardening-check readelf dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "$tool not found: run tools/deps.sh" >&2; exit 1; }
done
case $package in
*.changes)
    set -- "$(dirname "$package")"/ringcast_*.deb
    [ $# -eq 1 ] && [ -f "$1" ] || { echo "check-package.sh: expected one package beside $package" >&2; exit 1; }
    deb=$1 ;;
*) deb=$package ;;
esac
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"

status=0
fail() { echo "FAIL: $*"; status=1; }

# Every tag is shown but the overridden ones, whose reasons are in
# debian/ringcast.lintian-overrides (--show-overrides would make lintian fail
# on them); errors and warnings fail.
lintian --fail-on error,warning --display-info --display-experimental --pedantic "$package" || fail "lintian"

maintainer=$(dpkg-deb -f "$deb" Maintainer)
echo "Maintainer: $maintainer"

doc=$tree/usr/share/doc/ringcast
head -n1 "$doc/copyright" 2>/dev/null | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "no machine-readable copyright file"
grep -q '^License: Expat$' "$doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
gzip -dc "$doc/changelog.Debian.gz" 2>/dev/null | head -n1 | grep -q "^ringcast ($(dpkg-deb -f "$deb" Version)) " \
    || fail "changelog.Debian.gz is missing or names another version"

# The component on its own, then the installed tree as software centres read it.
set -- "$tree"/usr/share/metainfo/*.metainfo.xml
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one metainfo file"
appstreamcli validate --pedantic --no-net --explain "$1" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net --explain "$tree/usr" || fail "appstreamcli validate-tree"

# The launcher users run and the program it runs.
for bin in "$tree/usr/bin/ringcast" "$tree/usr/libexec/ringcast/ringcast"; do
    dynamic=$(readelf -dW "$bin")
    echo "$dynamic" | grep -q '(FLAGS).*BIND_NOW' || fail "$bin: not linked with -z now"
    echo "$dynamic" | grep -q '(FLAGS_1).*NOW.*PIE' || fail "$bin: not a position-independent executable with -z now"
    readelf -lW "$bin" | grep -q GNU_RELRO || fail "$bin: no read-only relocations"
    report=$(hardening-check "$bin") || true
    echo "$report"
    for feature in "Position Independent Executable" "Stack protected" "Read-only relocations" "Immediate binding"; do
        echo "$report" | grep -q "^ $feature: yes" || fail "hardening-check: $feature"
    done
    echo "$report" | grep -q "^ Fortify Source functions: \(yes\|no, only unprotected functions found!\|unknown, no protectable libc functions used\)" \
        || fail "hardening-check: Fortify Source functions"
done
# Fortify shows on a binary only through calls left to check at run time;
# the flag itself is checked on every compile.
commands=$build/compile_commands.json
[ -f "$commands" ] || fail "no compile_commands.json in $build"
files=$(grep -c '"command":' "$commands" || true)
fortified=$(grep '"command":' "$commands" | grep -c -- '-D_FORTIFY_SOURCE=2 .*-O[23]\|-O[23] .*-D_FORTIFY_SOURCE=2' || true)
echo "Compiled with fortify: $fortified of $files files"
[ "$files" -gt 0 ] && [ "$fortified" -eq "$files" ] || fail "not every file was compiled with -D_FORTIFY_SOURCE=2 and optimisation"

[ $status -eq 0 ] && echo "check-package.sh: $(basename "$package") passes lintian, AppStream and the hardening checks"
exit $status
