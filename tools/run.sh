#!/bin/sh
# Installs what is missing, builds ringcast and runs it on the current desktop.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" --target ringcast -j"$(nproc)"
exec "$root/build/app/ringcast" "$@"
