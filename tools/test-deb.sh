#!/bin/sh
# Builds a Debian package and checks it, then installs it with apt-get, runs
# the installed program and the package's autopkgtest script against it,
# removes and purges it and checks that no file is left
# (tests/packaging/install-check.sh).
#   test-deb.sh          the CPack package (tests/packaging/check-deb.sh)
#   test-deb.sh source   the source package's, built with dpkg-buildpackage
#                        and held to the CPack one; the upstream tarball
#                        built on its own; the package built with each kind
#                        of Debian version
#                        (tests/packaging/check-source-package.sh)
# Installs system-wide, so it runs only as root (as CI does).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEB_BUILD_DIR:-"$root/build-deb"}

if [ "$(id -u)" -ne 0 ]; then
    echo "test-deb.sh installs a package system-wide, so it runs only as root (as in CI); nothing was changed." >&2
    exit 1
fi
case ${1:-} in
"")
    "$root/tests/packaging/check-deb.sh" "$build"
    set -- "$build"/ringcast_*.deb ;;
source)
    out=${DPKG_BUILD_DIR:-"$root/build-dpkg"}
    "$root/tests/packaging/check-source-package.sh" "$out" "$build"
    set -- "$out"/ringcast_*_*.deb ;;
*)
    echo "usage: $0 [source]" >&2
    exit 2 ;;
esac
"$root/tests/packaging/install-check.sh" "$1"
