#!/bin/sh
# Checks debian/ against the rest of the tree: its Build-Depends are the
# build's part of tools/packages.txt, and its changelog, the one history of
# both packages, has one entry per version, newest first.
# Usage: check-debian.sh SOURCE_DIR
set -eu
root=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

# The build's packages: up to the end marker, without comments and without
# build-essential, which every Debian build has.
tmp=$(mktemp)
trap 'rm -f "$tmp" "$tmp.control"' EXIT
sed -n '/^# --- end of the build/q; /^#/d; /^build-essential$/d; p' "$root/tools/packages.txt" | sort >"$tmp"
sed -n '/^Build-Depends:/,/^[A-Z]/p' "$root/debian/control" | sed '$d; s/^Build-Depends://' | tr ',' '\n' \
    | sed 's/^ *//; s/ *$//; /^$/d; /^debhelper-compat (= 13)$/d' | sort >"$tmp.control"
grep -q 'debhelper-compat (= 13)' "$root/debian/control" || fail "Build-Depends lacks debhelper-compat (= 13)"
diff -u "$tmp" "$tmp.control" || fail "Build-Depends and the build's part of tools/packages.txt differ (- packages.txt, + control)"

versions=$(dpkg-parsechangelog -l "$root/debian/changelog" --all -S Version) || fail "debian/changelog does not parse"
echo "Changelog versions: $(echo $versions)"
newer=
for version in $versions; do
    if [ -n "$newer" ] && ! dpkg --compare-versions "$newer" gt "$version"; then
        fail "debian/changelog: $newer is not newer than the entry after it, $version"
    fi
    newer=$version
done
[ $status -eq 0 ] && echo "check-debian.sh: debian/ agrees with tools/packages.txt; the changelog is in order"
exit $status
