#!/bin/sh
# Builds the Debian package and checks it (lintian, AppStream, hardening:
# tests/packaging/check-deb.sh), installs it with apt-get, runs the installed
# program, then removes and purges it and checks that no file is left.
# Installs system-wide, so it runs only as root (as CI does).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEB_BUILD_DIR:-"$root/build-deb"}

if [ "$(id -u)" -ne 0 ]; then
    echo "test-deb.sh installs a package system-wide, so it runs only as root (as in CI); nothing was changed." >&2
    exit 1
fi
# Installed, or removed with its configuration files still there.
known() {
    state=$(dpkg-query -W -f='${db:Status-Status}' ringcast 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != not-installed ]
}
if known || [ -e /usr/bin/ringcast ]; then
    echo "ringcast is already installed on this machine; remove it first (apt-get purge ringcast)." >&2
    exit 1
fi

fail() { echo "test-deb.sh: $*" >&2; exit 1; }

"$root/tests/packaging/check-deb.sh" "$build"
set -- "$build"/ringcast_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one package in $build"
deb=$1

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt5widgets5; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib"
done

trap 'apt-get purge -y ringcast >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb"
files=$(dpkg -L ringcast | while read -r f; do [ -f "$f" ] && echo "$f"; done)
conffiles=$(dpkg-query -W -f='${Conffiles}' ringcast | awk '{print $1}')
echo "Installed files:"; echo "$files"
echo "$conffiles" | grep -qx /etc/xdg/autostart/ringcast.desktop || fail "the autostart entry is no conffile"
for f in /usr/bin/ringcast /etc/xdg/autostart/ringcast.desktop \
    /usr/share/applications/ringcast-settings.desktop /usr/share/man/man1/ringcast.1.gz \
    /usr/share/doc/ringcast/copyright /usr/share/doc/ringcast/changelog.Debian.gz; do
    echo "$files" | grep -qx "$f" || fail "not installed: $f"
done

# The usage goes to the message log (standard error); the offscreen platform
# and an empty WAYLAND_DISPLAY let it run without a display server.
runtime=$(mktemp -d)
usage=$(env -u DISPLAY WAYLAND_DISPLAY= QT_QPA_PLATFORM=offscreen QT_MESSAGE_PATTERN= \
    XDG_RUNTIME_DIR="$runtime" /usr/bin/ringcast --help 2>&1 >/dev/null) || fail "ringcast --help failed"
rmdir "$runtime"
expected='Usage:
  ./ringcast          # Normal mode
  ./ringcast --debug  # Debug mode
  ./ringcast --settings # Open settings
  ./ringcast --help   # Show help'
[ "$usage" = "$expected" ] || fail "unexpected usage text: $usage"

# remove keeps only the configuration files (the autostart entry); purge takes those too.
DEBIAN_FRONTEND=noninteractive apt-get remove -y ringcast
for f in $files; do
    if echo "$conffiles" | grep -qx "$f"; then
        [ -e "$f" ] || fail "remove deleted the configuration file $f"
    else
        [ ! -e "$f" ] || fail "left after remove: $f"
    fi
done
DEBIAN_FRONTEND=noninteractive apt-get purge -y ringcast
for f in $files; do
    [ ! -e "$f" ] || fail "left after purge: $f"
done
! known || fail "still known to dpkg"
trap - EXIT
echo "test-deb.sh: package installed, ran and was removed cleanly"
