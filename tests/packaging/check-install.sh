#!/bin/sh
# Installs the build into a scratch folder and checks that the desktop
# entries, AppStream data, icon and man page are valid and land where
# sessions, menus and man look for them.
# Usage: check-install.sh CMAKE BUILD_DIR PREFIX BINDIR AUTOSTART_DIR DATADIR MANDIR
set -eu
cmake=$1 build=$2 prefix=$3 bindir=$4 autostart=$5 datadir=$6 mandir=$7
for tool in desktop-file-validate appstreamcli groff; do
    command -v "$tool" >/dev/null || { echo "$tool not found: run tools/deps.sh"; exit 1; }
done
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest "$cmake" --install "$build" >/dev/null

status=0
fail() { echo "FAIL: $*"; status=1; }

for file in "$bindir/ringcast" "$autostart/ringcast.desktop" \
    "$datadir/applications/ringcast-settings.desktop" \
    "$datadir/icons/hicolor/scalable/apps/ringcast.svg" \
    "$datadir/metainfo/invalid.ringcast.ringcast.metainfo.xml" "$mandir/man1/ringcast.1.gz" \
    "$datadir/doc/ringcast/copyright" "$datadir/doc/ringcast/changelog.Debian.gz"; do
    [ -f "$dest$file" ] || fail "not installed: $file"
done

desktop-file-validate "$dest$autostart/ringcast.desktop" \
    "$dest$datadir/applications/ringcast-settings.desktop" || fail "desktop-file-validate"

appstreamcli validate-tree --no-net "$dest$prefix" \
    || fail "appstreamcli validate-tree"

warnings=$(gzip -dc "$dest$mandir/man1/ringcast.1.gz" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "man page: $warnings"

exit $status
