#!/bin/sh
# Builds the binary package from a copy of a source tree once for each kind
# of version Debian gives a package (an NMU, a backport, a stable update, a
# derivative's, an epoch, a two-part upstream version, a native package),
# each written into the copy's debian/changelog, and checks that each .deb
# carries its version. The build never reads debian/, so only the first
# compiles; the others reconfigure and repackage the same build folder.
# Built with DEB_BUILD_OPTIONS=nocheck, which must also keep the tests from
# being built and run. Needs no root. Usage: check-versions.sh SOURCE_DIR
set -eu
source=$1
jobs=${JOBS:-$(nproc)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

tree=$scratch/ringcast
mkdir "$tree"
tar -C "$source" --exclude='./obj-*' --exclude='./debian/ringcast' --exclude='./debian/.debhelper' -cf - . \
    | tar -C "$tree" -xf -
top=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
upstream=${top#*:}
upstream=${upstream%-*}
for version in "$upstream-1.1" "$upstream-1~bpo12+1" "$upstream-1+deb12u1" "$upstream-1ubuntu1" \
    "1:$upstream-1" "0.2-1" "$upstream"; do
    sed -i "1s/^ringcast ([^)]*)/ringcast ($version)/" "$tree/debian/changelog"
    case $version in
    *-*) echo "3.0 (quilt)" >"$tree/debian/source/format" ;;
    *) echo "3.0 (native)" >"$tree/debian/source/format" ;;
    esac
    [ "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)" = "$version" ] || { fail "could not write $version"; continue; }
    rm -f "$scratch"/*.deb
    # What a finished build leaves but its build folder, so the next reuses it.
    (cd "$tree" && dh_clean >/dev/null 2>&1 || true)
    if ! (cd "$tree" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -b -nc -us -uc -j"$jobs") >"$scratch/log" 2>&1; then
        tail -n 30 "$scratch/log"
        fail "$version: dpkg-buildpackage failed"
        continue
    fi
    grep -q 'BUILD_TESTING=OFF' "$scratch/log" || fail "$version: nocheck still built the tests"
    if grep -q 'tests passed\|No tests were found' "$scratch/log"; then fail "$version: nocheck still ran tests"; fi
    set -- "$scratch"/ringcast_*.deb
    [ -f "$1" ] || { fail "$version: no package built"; continue; }
    built=$(dpkg-deb -f "$1" Version)
    [ "$built" = "$version" ] || fail "$version: the package says $built"
    echo "$version: $(basename "$1")"
done
[ $status -eq 0 ] && echo "check-versions.sh: every kind of Debian version builds the package"
exit $status
