#!/bin/sh
# Regenerates the README's pictures in docs/images: the effects and ring
# styles as animated PNGs drawn by the overlay's own painting code and
# assembled by apngasm, and the settings dialog as shown on a private Xvfb.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
out="$root/docs/images"
"$root/tools/deps.sh"
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON
cmake --build "$build" --target ringcast ringcast_pictures -j"$(nproc)"
mkdir -p "$out"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime "$build/tools/pictures/ringcast_pictures" effects "$out"
"$root/tests/run-with-xvfb.sh" "$build/tools/pictures/ringcast_pictures" dialog "$out"
