#!/usr/bin/env bash
# Sets up the machine, builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test; then the network tests under ThreadSanitizer, the tests that need no
# window in a clang build, and the fuzz targets over their corpora. Extra arguments go to ctest
# and run only the test build's tests (for example: ./test.sh -L anim).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
. scripts/setup.sh
project_setup "$root"

# CHARVIEW_JOBS caps the parallel build and test jobs on a shared machine.
jobs=${CHARVIEW_JOBS:-$(nproc)}
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"

# Everything the build used must be installed by the package list, or a fresh machine fails.
guard=0
scripts/check-packages.sh build/test scripts/packages.txt || guard=$?
if [ "$guard" = 1 ]; then
  echo "test.sh: scripts/packages.txt misses a package the build uses (named above)." >&2
  exit 1
fi

run_ctest=(ctest --preset test -j "$jobs" "$@")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${run_ctest[@]}"
else
  "${run_ctest[@]}"
fi

# The checks below run only for the whole suite: ctest arguments narrow the run to the test build.
[ "$#" -eq 0 ] || exit 0

# The threaded fetch and HTTP tests once more under ThreadSanitizer, in a build of their own that
# holds only their test program (ThreadSanitizer cannot share a build with AddressSanitizer).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCHARVIEW_TSAN=ON -DCHARVIEW_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target loading_net_tests
ctest --test-dir build/tsan -L net -j "$jobs" --output-on-failure --timeout 600

# A second compiler finds code that is right only by luck: build everything with clang too and
# run the tests that need no window.
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs"

# Every reader of outside input replays its fuzzing corpus (clang, libFuzzer, ASan + UBSan).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
