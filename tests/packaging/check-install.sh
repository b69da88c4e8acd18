#!/bin/sh
# Installs the build into a scratch folder and checks that the desktop
# entries, AppStream data, icons, catalogues and man page are valid and land
# where sessions, menus, the program and man look for them.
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
    "$datadir/applications/ringcast.desktop" "$datadir/applications/ringcast-settings.desktop" \
    "$datadir/icons/hicolor/scalable/apps/ringcast.svg" \
    "$datadir/metainfo/invalid.ringcast.ringcast.metainfo.xml" "$mandir/man1/ringcast.1.gz" \
    "$datadir/doc/ringcast/copyright" "$datadir/doc/ringcast/changelog.Debian.gz" \
    "$datadir/ringcast/translations/ringcast_de.qm" "$datadir/ringcast/translations/ringcast_fr.qm" \
    "$datadir/ringcast/translations/ringcast_es.qm"; do
    [ -f "$dest$file" ] || fail "not installed: $file"
done

desktop-file-validate "$dest$autostart/ringcast.desktop" "$dest$datadir/applications/ringcast.desktop" \
    "$dest$datadir/applications/ringcast-settings.desktop" || fail "desktop-file-validate"

# A PNG's width and height, from its header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
for size in 16 32 48 64 128; do
    png=$dest$datadir/icons/hicolor/${size}x$size/apps/ringcast.png
    if [ ! -f "$png" ]; then
        fail "no ${size}x$size icon"
    elif [ "$(head -c8 "$png" | od -An -tx1 | tr -d ' ')" != 89504e470d0a1a0a ] \
        || [ "$(png_size "$png")" != "${size}x$size" ]; then
        fail "not a ${size}x$size PNG: $png ($(png_size "$png"))"
    fi
done

appstreamcli validate-tree --no-net "$dest$prefix" \
    || fail "appstreamcli validate-tree"

warnings=$(gzip -dc "$dest$mandir/man1/ringcast.1.gz" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "man page: $warnings"

exit $status
