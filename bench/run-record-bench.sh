#!/usr/bin/env bash
# Runs the recording benchmark on a private Xvfb, everything pinned to two cores.
# Usage: bench/run-record-bench.sh BUILD_DIR [seconds] [width] [height]
set -euo pipefail
build=$1; shift
disp=:$((90 + RANDOM % 9))
taskset -c 0,1 Xvfb "$disp" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
sleep 1
DISPLAY=$disp taskset -c 0,1 "$build/bench/pxn_bench_record" "$@"
