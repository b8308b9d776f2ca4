#!/usr/bin/env bash
# Runs the recording benchmark on a private Xvfb, everything pinned to the same cores; without a
# size it runs 1280 x 720 and then 1920 x 1080 on the same server.
# Usage: [BENCH_CORES=0-2] [BENCH_DISPLAY=:99] [BENCH_ROUNDS=3] bench/run-record-bench.sh BUILD_DIR [seconds] [width height]
set -euo pipefail
build=$1; shift
seconds=${1:-20}
disp=${BENCH_DISPLAY:-:$((90 + RANDOM % 9))}
cores=${BENCH_CORES:-0-2}
# The area starts at (100, 100): the screen is wide enough for a 1920 x 1080 area there.
taskset -c "$cores" Xvfb "$disp" -screen 0 2048x1280x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
sleep 1
if [ $# -ge 3 ]; then sizes=("$2 $3"); else sizes=("1280 720" "1920 1080"); fi
for size in "${sizes[@]}"; do
  echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
  # shellcheck disable=SC2086
  DISPLAY=$disp taskset -c "$cores" ${BENCH_WRAP:-} "$build/bench/pxn_bench_record" "$seconds" $size
done
