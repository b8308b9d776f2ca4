#!/usr/bin/env bash
# Runs the recording benchmark on a private Xvfb, everything pinned to the same cores; without a
# size it runs 1280 x 720 and then 1920 x 1080 on the same server.
# BENCH_PART=recording: the recording alone, in rounds alternated with x11grab writing an mp4 live
# (processor time, frames, gaps); BENCH_ALLOCATOR=glibc: with glibc's allocator thresholds;
# BENCH_BASE=OTHER_BUILD_DIR: that build's benchmark takes turns with this one, one round each.
# Usage: [BENCH_CORES=0-2] [BENCH_DISPLAY=:99] [BENCH_ROUNDS=3] [BENCH_PART=recording] [BENCH_ALLOCATOR=glibc]
#        [BENCH_BASE=DIR] bench/run-record-bench.sh BUILD_DIR [seconds] [width height]
set -euo pipefail
build=$1; shift
seconds=${1:-20}
disp=${BENCH_DISPLAY:-:$((90 + RANDOM % 9))}
cores=${BENCH_CORES:-0-2}
rounds=${BENCH_ROUNDS:-3}
# The area starts at (100, 100): the screen is wide enough for a 1920 x 1080 area there.
taskset -c "$cores" Xvfb "$disp" -screen 0 2048x1280x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
sleep 1
if [ $# -ge 3 ]; then sizes=("$2 $3"); else sizes=("1280 720" "1920 1080"); fi
part=()
if [ "${BENCH_PART:-}" = recording ]; then part=(--recording); fi
builds=("$build")
turns=1
if [ -n "${BENCH_BASE:-}" ]; then builds+=("$BENCH_BASE"); turns=$rounds; rounds=1; fi
for size in "${sizes[@]}"; do
  for ((turn = 1; turn <= turns; turn++)); do
    for b in "${builds[@]}"; do
      echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg); build $b"
      # shellcheck disable=SC2086
      DISPLAY=$disp BENCH_ROUNDS=$rounds taskset -c "$cores" ${BENCH_WRAP:-} "$b/bench/pxn_bench_record" "${part[@]}" "$seconds" $size
    done
  done
done
