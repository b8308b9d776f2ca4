#!/usr/bin/env bash
# Installs what is missing, builds the tests (with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs them all; the ones that need an X server run under Xvfb in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
# ccache, when present, lets a second clone or a rebuild reuse the objects of the first; paths are
# taken relative to the checkout so clones in other folders share them.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPIXAROON_TESTS=ON -DPIXAROON_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build-tests -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The tests' bus starts no service installed on the machine (a notifier would answer the tests).
bus_config="$PWD/tests/support/test-bus.conf"
cd build-tests
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session --config-file="$bus_config" -- \
  ctest --output-on-failure --timeout 300 -j "$jobs"
