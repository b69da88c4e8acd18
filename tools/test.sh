#!/bin/sh
# Installs what is missing, builds everything and runs the whole test suite,
# but for the long reliability runs (CTEST_ARGS="-L long" runs just those).
# Needs no display: every X test starts its own private Xvfb.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
"$root/tools/deps.sh"
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON ${CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:--LE long}
