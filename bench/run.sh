#!/bin/sh
# Builds ringcast and its bench in release mode (own build folder) and prints
# the performance table: ringcast beside small reference programs, in one run.
# RINGCAST_BENCH_ROUNDS (default 3), RINGCAST_BENCH_IDLE_S (pointer-still
# window, default 60 s; the moving ones a third of it), RINGCAST_BENCH_PARTS
# (default x11,paint; x11 is start,pointer,anim,memory; moving is the
# pointer's moving windows alone, locate the "--locate" figure alone) and
# RINGCAST_BENCH_SIZES (default s1,s2,big: scale 1, scale 2, the largest
# radius) choose what runs; BENCH_BUILD_DIR moves the build folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-"$root/build-bench"}
"$root/tools/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DRINGCAST_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target ringcast ringcast_keyprobe ringcast_paint_bench ringcast_bench \
    ringcast_ref_rawmotion ringcast_ref_poll ringcast_ref_frames ringcast_ref_bareqt ringcast_ref_locate >/dev/null
{
echo "ringcast $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?'), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
"$build/bench/ringcast_bench" "$build/bench" "$build/app/ringcast" "$build/bench/ringcast_paint_bench"
} | tee "$build/bench-result.md"
