#!/usr/bin/env bash
# Sets up the machine, builds the release build and starts one of the viewers.
# Usage: ./run.sh [paladinview|cubeview|cubemorphview]   (default: paladinview)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$root"
program="${1:-paladinview}"
case "$program" in
  paladinview|cubeview|cubemorphview) ;;
  *) echo "Unknown program '$program'. Choose paladinview, cubeview or cubemorphview." >&2; exit 2 ;;
esac

. scripts/setup.sh
project_setup "$root"

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

exe="$root/build/release/bin/$program"
if [ ! -x "$exe" ]; then
  echo "$program is not built yet: the build has no program of that name." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "There is no display (DISPLAY is not set), so the window cannot open." >&2
  echo "To run it on a virtual screen:" >&2
  echo "  xvfb-run -a -s \"-screen 0 1280x1024x24\" $exe" >&2
  exit 1
fi
exec "$exe"
