#!/usr/bin/env bash
# Remakes the README's screenshots: builds the viewers of the release build, starts each one
# that is built on a virtual screen of its own (Xvfb), lets it run for a few seconds, takes a
# screenshot of its window and writes it at half size to docs/<program>.png.
# Usage: scripts/screenshots.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# A virtual screen of its own, whatever display there is: the pictures do not depend on it.
if [ -z "${CHARVIEW_SCREENSHOTS_SCREEN:-}" ]; then
  . scripts/setup.sh
  project_setup "$root"
  export CHARVIEW_SCREENSHOTS_SCREEN=1
  # -noreset: a screen that reset between two programs would refuse the one connecting then.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi

programs=(paladinview cubeview cubemorphview)
cmake --preset release >/dev/null
targets=()
for program in "${programs[@]}"; do
  if ninja -C build/release -t targets all | grep -q "^$program:"; then
    targets+=("$program")
  fi
done
cmake --build --preset release -j "$(nproc)" --target "${targets[@]}"

mkdir -p docs
for program in "${targets[@]}"; do
  exe="$root/build/release/bin/$program"
  "$exe" 2>"/tmp/$program-screenshot.err" &
  pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1 || true)
  if [ -z "$window" ]; then
    echo "$program: no window appeared" >&2
    cat "/tmp/$program-screenshot.err" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  # A few seconds in, so the frame rate shows a full second's count.
  sleep 5
  import -window "$window" -resize 50% -strip "docs/$program.png"
  xdotool windowfocus --sync "$window" key Escape
  if ! timeout 20 tail --pid="$pid" -f /dev/null; then
    kill "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  echo "docs/$program.png"
done
