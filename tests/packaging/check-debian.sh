#!/bin/sh
# Checks debian/ against the rest of the tree: its Build-Depends are the
# build's part of tools/packages.txt; its changelog, the one history of both
# packages, has one entry per version, newest first, the top one for the
# project's version; its package's description is the project's.
# Usage: check-debian.sh SOURCE_DIR PROJECT_VERSION DESCRIPTION_FILE
#   DESCRIPTION_FILE  the summary on its first line, the long description after
set -eu
root=$1 project_version=$2 description=$3
status=0
fail() { echo "FAIL: $*"; status=1; }

# The build's packages: up to the end marker, without comments and without
# build-essential, which every Debian build has.
tmp=$(mktemp)
trap 'rm -f "$tmp" "$tmp.control" "$tmp.description"' EXIT
sed -n '/^# --- end of the build/q; /^#/d; /^build-essential$/d; p' "$root/tools/packages.txt" | sort >"$tmp"
sed -n '/^Build-Depends:/,/^[A-Z]/p' "$root/debian/control" | sed '$d; s/^Build-Depends://' | tr ',' '\n' \
    | sed 's/^ *//; s/ *<[^>]*>$//; s/ *$//; /^$/d; /^debhelper-compat (= 13)$/d' | sort >"$tmp.control"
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
# The top entry packages this release: its version less any epoch and
# Debian revision is the one in the top CMakeLists.txt.
top=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
upstream=${top#*:}
case $upstream in *-*) upstream=${upstream%-*} ;; esac
[ "$upstream" = "$project_version" ] \
    || fail "debian/changelog's top entry, $top, is for $upstream, not the project's version $project_version"

# The Description field, its leading space and "." lines undone.
sed -n '/^Description:/,/^[A-Z]/p' "$root/debian/control" | sed '/^[A-Z][A-Za-z-]*:/{/^Description:/!d}' \
    | sed 's/^Description: //; s/^ \.$//; s/^ //' >"$tmp.description"
diff -u "$description" "$tmp.description" \
    || fail "debian/control's Description is not the project's (- CMakeLists.txt, + control)"

[ $status -eq 0 ] && echo "check-debian.sh: debian/ agrees with tools/packages.txt and the project; the changelog is in order"
exit $status
