#!/usr/bin/env bash
# Runs the recording benchmark on a private Xvfb, everything pinned to two cores.
# Usage: bench/run-record-bench.sh BUILD_DIR [seconds] [width] [height]
set -euo pipefail
build=$1; shift
disp=:$((90 + RANDOM % 9))
# The area starts at (100, 100): the screen is wide enough for a 1920 x 1080 area there.
taskset -c 0,1 Xvfb "$disp" -screen 0 2048x1280x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
sleep 1
echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
DISPLAY=$disp taskset -c 0,1 ${BENCH_WRAP:-} "$build/bench/pxn_bench_record" "$@"
