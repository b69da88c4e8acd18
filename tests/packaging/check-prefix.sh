#!/bin/sh
# Checks that the autostart entry follows the install prefix however it is
# given, when installing (cmake --install --prefix) or when configuring
# (-DCMAKE_INSTALL_PREFIX), into the system configuration folder by
# GNUInstallDirs' rule; and that the package's conffiles entry names it.
# Usage: check-prefix.sh CMAKE SOURCE_DIR BUILD_DIR
set -eu
cmake=$1 source=$2 build=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
fail() { echo "FAIL: $*"; status=1; }

# Everything lands under the prefix but the entry, which lands in `autostart`.
check_tree() { # how prefix autostart tree
    [ -f "$4$3/ringcast.desktop" ] || fail "$1 $2: no $3/ringcast.desktop"
    stray=$(cd "$4" && find . -type f ! -path ".$2/*" ! -path ".$3/ringcast.desktop")
    [ -z "$stray" ] || fail "$1 $2: outside the prefix: $stray"
}

# The prefix and where the entry belongs under it.
rules='/usr /etc/xdg/autostart
/opt/ringcast /etc/opt/ringcast/xdg/autostart
/srv/ringcast /srv/ringcast/etc/xdg/autostart'

# Given when installing the build as it was configured.
echo "$rules" | while read -r prefix autostart; do
    tree=$scratch/installed$(echo "$prefix" | tr / -)
    DESTDIR=$tree "$cmake" --install "$build" --prefix "$prefix" >/dev/null
    check_tree "--prefix" "$prefix" "$autostart" "$tree"
    [ -f "$tree$prefix/bin/ringcast" ] || fail "--prefix $prefix: no $prefix/bin/ringcast"
    [ $status -eq 0 ] || exit 1
done || status=1

# Given when configuring: only the data folder is installed, which needs
# nothing compiled.
echo "$rules" | while read -r prefix autostart; do
    configured=$scratch/build$(echo "$prefix" | tr / -)
    tree=$configured-installed
    "$cmake" -S "$source" -B "$configured" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_TESTING=OFF >/dev/null
    "$cmake" --build "$configured" --target ringcast_manpage ringcast_icons >/dev/null
    DESTDIR=$tree "$cmake" --install "$configured/data" >/dev/null
    check_tree "-DCMAKE_INSTALL_PREFIX=" "$prefix" "$autostart" "$tree"
    [ "$(cat "$configured/debian/conffiles")" = "$autostart/ringcast.desktop" ] \
        || fail "-DCMAKE_INSTALL_PREFIX=$prefix: conffiles names $(cat "$configured/debian/conffiles")"
    [ $status -eq 0 ] || exit 1
done || status=1

exit $status
