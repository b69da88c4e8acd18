#!/bin/sh
# Builds the source package and its packages with dpkg-buildpackage and
# checks them (lintian on the .changes, AppStream, hardening, the same files
# as the CPack package: tests/packaging/check-source-package.sh), then
# installs the package, runs the installed program, removes and purges it
# (tests/packaging/install-check.sh). Installs system-wide, so it runs only
# as root (as CI does).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${DPKG_BUILD_DIR:-"$root/build-dpkg"}

if [ "$(id -u)" -ne 0 ]; then
    echo "test-source-package.sh installs a package system-wide, so it runs only as root (as in CI); nothing was changed." >&2
    exit 1
fi
"$root/tests/packaging/check-source-package.sh" "$out" "${DEB_BUILD_DIR:-"$root/build-deb"}"
set -- "$out"/ringcast_*_*.deb
"$root/tests/packaging/install-check.sh" "$1"
