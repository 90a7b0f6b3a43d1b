#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test: the engine tests
# and the window tests (offscreen), Framestead, Splicery and Packreel driven with xdotool under
# Xvfb, then the engine tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then
# each fuzz target of tests/fuzz for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_framestead_packages

runtime_dir=$(mktemp -d)
chmod 700 "$runtime_dir"
trap 'rm -rf "$runtime_dir"' EXIT
export XDG_RUNTIME_DIR="$runtime_dir"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAMESTEAD_WERROR=ON -DFRAMESTEAD_BENCH=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j 1

# Each program driven as a user meets it, in a virtual X server (keys, menus, the save dialog).
bash tools/e2e-framestead.sh build/test
bash tools/e2e-splicery.sh build/test
bash tools/e2e-packreel.sh build/test

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFRAMESTEAD_WERROR=ON \
      -DFRAMESTEAD_SANITIZE=ON -DFRAMESTEAD_WIDGETS=OFF
cmake --build build/sanitize -j "$jobs" --target engine_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j 1

# Fuzzing: each reader of outside files gets FUZZ_SECONDS (default 60) of libFuzzer, starting from
# its seed files; any crash, leak, hang or sanitizer report fails the run.
fuzz_seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRAMESTEAD_FUZZ=ON \
      -DFRAMESTEAD_WIDGETS=OFF -DBUILD_TESTING=OFF
cmake --build build/fuzz -j "$jobs"
for target in build/fuzz/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  corpus=$(mktemp -d)
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
  echo "fuzzing $name for ${fuzz_seconds}s"
  set +e
  "$target" "$corpus" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    > "$corpus.log" 2>&1
  status=$?
  set -e
  tail -n 25 "$corpus.log"
  rm -rf "$corpus" "$corpus.log"
  if [ "$status" -ne 0 ]; then
    echo "fuzz target $name failed"
    exit 1
  fi
done
echo "fuzzing done"
