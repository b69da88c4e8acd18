#!/bin/sh
# Builds the CPack package and checks it (lintian, AppStream, hardening:
# tests/packaging/check-deb.sh), then installs it with apt-get, runs the
# installed program, removes and purges it and checks that no file is left
# (tests/packaging/install-check.sh). Installs system-wide, so it runs only
# as root (as CI does).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEB_BUILD_DIR:-"$root/build-deb"}

if [ "$(id -u)" -ne 0 ]; then
    echo "test-deb.sh installs a package system-wide, so it runs only as root (as in CI); nothing was changed." >&2
    exit 1
fi
"$root/tests/packaging/check-deb.sh" "$build"
set -- "$build"/ringcast_*.deb
"$root/tests/packaging/install-check.sh" "$1"
