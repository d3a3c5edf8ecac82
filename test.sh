#!/usr/bin/env bash
# Sets up the machine, builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test. Extra arguments go to ctest (for example: ./test.sh -L anim).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
. scripts/setup.sh
project_setup "$root"

jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"

run_ctest=(ctest --preset test -j "$jobs" "$@")
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${run_ctest[@]}"
else
  "${run_ctest[@]}"
fi
