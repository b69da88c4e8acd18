#!/bin/sh
# Builds the Debian source package and the binary packages from it with
# dpkg-buildpackage, as a distribution would, in OUT_DIR (default
# build-dpkg): the working tree is copied to OUT_DIR/ringcast-VERSION, its
# upstream part (all but debian/) packed as the .orig tarball beside it, and
# everything dpkg-buildpackage makes (.dsc, .changes, .deb) lands in OUT_DIR.
# Needs no root. Usage: build-source-package.sh [OUT_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build-dpkg"}
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
# Less the epoch and the Debian revision.
upstream=${version#*:}
upstream=${upstream%-*}
src=$out/ringcast-$upstream
[ "$(cd "$(dirname "$out")" && pwd)/$(basename "$out")" != "$root" ] || { echo "build-source-package.sh: OUT_DIR is the source tree" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$src"
# The tree as it is, without the build folders; tracked files only when the
# tree is a git checkout, so nothing stray goes into the source package.
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$root" && git ls-files -co --exclude-standard | while read -r f; do [ -e "$f" ] && echo "$f"; done) \
        | tar -C "$root" -cf - -T - | tar -C "$src" -xf -
else
    tar -C "$root" --exclude='./build*' -cf - . | tar -C "$src" -xf -
fi
# The same bytes from the same tree.
stamp=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)
tar -C "$out" --exclude="ringcast-$upstream/debian" --sort=name --mtime="@$stamp" --owner=0 --group=0 \
    --numeric-owner -cJf "$out/ringcast_$upstream.orig.tar.xz" "ringcast-$upstream"
(cd "$src" && dpkg-buildpackage -us -uc -j"${JOBS:-$(nproc)}")
