#!/bin/sh
# Builds the Debian package with tools/build-deb.sh (CPack) and checks it
# with check-package.sh: lintian, AppStream, licence, changelog, hardening.
# Needs no root. Usage: check-deb.sh [BUILD_DIR]   (default build-deb)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build-deb"}
BUILD_DIR=$build "$root/tools/build-deb.sh"
set -- "$build"/ringcast_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "check-deb.sh: expected one package in $build" >&2; exit 1; }
"$root/tests/packaging/check-package.sh" "$1" "$build"
