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
