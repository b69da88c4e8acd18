#!/bin/sh
# Installs a built ringcast package with apt-get and runs the installed
# program: its usage, its menu entry and the entry's actions under a private
# Xvfb, and the package's own autopkgtest (debian/tests/installed-program).
# Then removes and purges it and checks that no file is left. Installs
# system-wide, so it runs only as root.
# Usage: install-check.sh DEB
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
deb=$1

fail() { echo "install-check.sh: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "installs a package system-wide, so it runs only as root; nothing was changed."
# Installed, or removed with its configuration files still there.
known() {
    state=$(dpkg-query -W -f='${db:Status-Status}' ringcast 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != not-installed ]
}
if known || [ -e /usr/bin/ringcast ]; then
    fail "ringcast is already installed on this machine; remove it first (apt-get purge ringcast)."
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt5widgets5 libqt5dbus5; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib"
done

trap 'apt-get -o DPkg::Lock::Timeout=600 purge -y ringcast >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y "$deb"
files=$(dpkg -L ringcast | while read -r f; do [ -f "$f" ] && echo "$f"; done)
conffiles=$(dpkg-query -W -f='${Conffiles}' ringcast | awk '{print $1}')
echo "Installed files:"; echo "$files"
echo "$conffiles" | grep -qx /etc/xdg/autostart/ringcast.desktop || fail "the autostart entry is no conffile"
for f in /usr/bin/ringcast /usr/libexec/ringcast/ringcast /etc/xdg/autostart/ringcast.desktop /usr/share/applications/ringcast.desktop \
    /usr/share/applications/ringcast-settings.desktop /usr/share/man/man1/ringcast.1.gz \
    /usr/share/doc/ringcast/copyright /usr/share/doc/ringcast/changelog.Debian.gz \
    /usr/share/lintian/overrides/ringcast \
    /usr/share/icons/hicolor/48x48/apps/ringcast.png /usr/share/ringcast/translations/ringcast_de.qm; do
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
  ./ringcast --help   # Show help
  ./ringcast --locate # Play the animation at the pointer
  ./ringcast --version # Show the version'
[ "$usage" = "$expected" ] || fail "unexpected usage text: $usage"

# The menu entry's command and its actions', as a launcher runs them from
# the installed entry, on a private X server: the entry starts ringcast (and
# a second time finds it running), "Find the pointer now" makes the running
# copy play, "Settings" opens the dialog, in German from the installed
# translations.
entry=/usr/share/applications/ringcast.desktop
exec_of() { awk -v group="[$1]" '/^\[/ { inside = ($0 == group) } inside && /^Exec=/ { print substr($0, 6) }' "$entry"; }
menu_run=$(QT_MESSAGE_PATTERN= "$root/tests/run-with-xvfb.sh" sh -c '
    log=$(mktemp); again=$(mktemp)
    env -u DBUS_SESSION_BUS_ADDRESS $1 2>"$log" & pid=$!
    for i in $(seq 50); do grep -q "Ringcast started" "$log" && break; sleep 0.1; done
    env -u DBUS_SESSION_BUS_ADDRESS $1 2>"$again"; status=$?
    $2 2>/dev/null; echo "locate: $?"
    for i in $(seq 50); do grep -q "^Animation started" "$log" && break; sleep 0.1; done
    LANG=de_DE.UTF-8 $3 2>/dev/null & dialog=$!
    for i in $(seq 50); do xwininfo -root -tree | grep -q "\"Ringcast-Einstellungen\"" && break; sleep 0.1; done
    xwininfo -root -tree | grep -q "\"Ringcast-Einstellungen\"" && echo "dialog in German"
    kill "$pid" "$dialog"
    cat "$log" "$again"; echo "second start: $status"
    rm -f "$log" "$again"' sh "$(exec_of "Desktop Entry")" "$(exec_of "Desktop Action locate")" \
    "$(exec_of "Desktop Action settings")")
echo "$menu_run"
echo "$menu_run" | grep -qx "Ringcast started" || fail "the menu entry did not start ringcast"
echo "$menu_run" | grep -qx "Ringcast is already running on this display" || fail "the second start did not find it running"
echo "$menu_run" | grep -qx "second start: 0" || fail "the second start did not end with status 0"
echo "$menu_run" | grep -qx "locate: 0" || fail "the locate action did not end with status 0"
echo "$menu_run" | grep -q "^Animation started at position" || fail "the locate action did not make the running copy play"
echo "$menu_run" | grep -qx "dialog in German" || fail "the Settings action did not open the dialog in German"

# The package's own test of the installed program (debian/tests, which
# autopkgtest runs the same way).
"$root/debian/tests/installed-program" || fail "debian/tests/installed-program failed"

# remove keeps only the configuration files (the autostart entry); purge takes those too.
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove -y ringcast
for f in $files; do
    if echo "$conffiles" | grep -qx "$f"; then
        [ -e "$f" ] || fail "remove deleted the configuration file $f"
    else
        [ ! -e "$f" ] || fail "left after remove: $f"
    fi
done
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y ringcast
for f in $files; do
    [ ! -e "$f" ] || fail "left after purge: $f"
done
! known || fail "still known to dpkg"
trap - EXIT
echo "install-check.sh: $(basename "$deb") installed, ran and was removed cleanly"
