#!/usr/bin/env bash
# Sets up the machine, builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test; then the network tests under ThreadSanitizer, the tests that need no
# window in a clang build, and the fuzz targets over their corpora. Extra arguments go to ctest
# and run only the test build's tests (for example: ./test.sh -L anim). The counts of each stage
# are written to build/summary/ (or $CHARVIEW_SUMMARY_DIR), where CI reads them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
. scripts/setup.sh
project_setup "$root"

# CHARVIEW_JOBS caps the parallel build and test jobs on a shared machine.
jobs=${CHARVIEW_JOBS:-$(nproc)}

# Each stage's counts go to <summary>/<stage>.counts as "passed failed skipped status", read
# from ctest's JUnit report (CI prints them; a stage without the file did not run).
summary=${CHARVIEW_SUMMARY_DIR:-$root/build/summary}
rm -rf "$summary"
mkdir -p "$summary"
# stage_tests <stage> <command running ctest...>: runs it with a JUnit report, writes the counts
# and returns the command's status.
stage_tests() {
  local stage=$1 status=0
  shift
  local report="$summary/$stage.xml"
  "$@" --output-junit "$report" || status=$?
  if [ ! -s "$report" ]; then
    echo "test.sh: no test of the $stage stage ran (its command exited with $status)" >&2
    [ "$status" != 0 ] || status=1
    return "$status"
  fi
  local tests failures skipped disabled
  tests=$(junit_count tests "$report")
  failures=$(junit_count failures "$report")
  skipped=$(junit_count skipped "$report")
  disabled=$(junit_count disabled "$report")
  echo "$((tests - failures - skipped - disabled)) $failures $((skipped + disabled)) $status" \
    >"$summary/$stage.counts"
  return "$status"
}
junit_count() {
  local n
  n=$(sed -n "s/.*[[:space:]]$1=\"\([0-9]*\)\".*/\1/p" "$2" | head -n 1)
  echo "${n:-0}"
}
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
  # One virtual screen serves every test. An X server resets whenever its last client leaves,
  # and a test that connects during the reset gets no display, so this one never resets.
  stage_tests test xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${run_ctest[@]}"
else
  stage_tests test "${run_ctest[@]}"
fi

# The checks below run only for the whole suite: ctest arguments narrow the run to the test build.
[ "$#" -eq 0 ] || exit 0

# The threaded fetch and HTTP tests, and the XML documents used on two threads, once more under
# ThreadSanitizer, in a build of their own that holds only their test programs (ThreadSanitizer
# cannot share a build with AddressSanitizer).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCHARVIEW_TSAN=ON -DCHARVIEW_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target loading_net_tests xml_thread_tests
stage_tests tsan ctest --test-dir build/tsan -L 'net|threads' --no-tests=error -j "$jobs" \
  --output-on-failure --timeout 600

# A second compiler finds code that is right only by luck: build everything with clang too and
# run the tests that need no window. The benchmarks are compiled here (not run), so they cannot rot.
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$jobs"
stage_tests clang ctest --preset clang -j "$jobs"

# Every reader of outside input replays its fuzzing corpus (clang, libFuzzer, ASan + UBSan).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
stage_tests fuzz ctest --preset fuzz -j "$jobs"
