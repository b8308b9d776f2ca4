#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for SECONDS on its own growing corpus, seeded from fuzz/seeds and the test
# fixtures. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (default: 60 s, every target)
# Findings are written to build-fuzz/findings/<target>/; the exit status is 1 if any target failed.
set -uo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
[ $# -gt 0 ] && shift
bash scripts/install-deps.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPIXAROON_FUZZ=ON >/dev/null || exit 1
cmake --build build-fuzz -j "${FUZZ_JOBS:-$(nproc)}" --target fuzz_all || exit 1

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "fuzz/seeds/$t" ] && seeds+=("fuzz/seeds/$t")
  [ "$t" = fuzz_gif ] && seeds+=(tests/fixtures/gif)
  start=$(date +%s)
  if "./build-fuzz/fuzz/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=3072 -max_len=65536 \
       -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"build-fuzz/$t.log" 2>&1; then
    echo "$t: clean for $(( $(date +%s) - start )) s ($(grep -o 'cov: [0-9]*' "build-fuzz/$t.log" | tail -1))"
  else
    echo "$t: FAILED after $(( $(date +%s) - start )) s, see build-fuzz/$t.log and $findings/"
    status=1
  fi
done
exit $status
