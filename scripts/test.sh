#!/usr/bin/env bash
# Set-up, build, and run every test: the fuzz run and the benchmarks first (their figures are
# printed, never judged on time), then the whole CTest suite under a virtual X server, then the
# same suite built with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, where
# any report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/check_format.sh

for run in tests/fuzz/run.sh; do
  [ -f "$run" ] && bash "$run" build
done

if [ -d build/bench ]; then
  for bench in build/bench/*_bench; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")"
    # Each benchmark sets its own warm-up and rounds, so the ratios printed are medians.
    "$bench"
  done
fi

xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure -j"$(nproc)"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXILO_SANITIZE=ON -DVEXILO_BUILD_BENCH=OFF
cmake --build build-asan -j"$(nproc)"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
