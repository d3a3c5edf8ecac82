#!/usr/bin/env bash
# A fuzzing campaign: builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs each for
# MINUTES minutes on JOBS cores, starting from its corpus in fuzz/corpus/<target>. New inputs
# go to build/fuzz/campaign/<target>/new; at the end they are minimised into the corpus (only
# inputs that add coverage are kept). Crashes, hangs, leaks and over-budget inputs are left as
# build/fuzz/campaign/<target>/crash-* (and the like) to fix and then add to the corpus.
# Inputs run up to 1 MB, each within 512 MB and 10 seconds (1 MB inputs are slow under the
# sanitizers).
# Usage: scripts/fuzz-campaign.sh [MINUTES] [JOBS] [TARGET...]   (default: 15, nproc, all)
set -euo pipefail
limits=(-max_len=1048576 -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=512)
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
minutes=${1:-15}
jobs=${2:-$(nproc)}
shift $(( $# > 2 ? 2 : $# ))
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
targets=("$@")
# In fork mode the controlling process also runs under the memory limit, and AddressSanitizer's
# default quarantine (256 MB of freed memory held back) alone can take it past the limit.
export ASAN_OPTIONS="quarantine_size_mb=32:allocator_release_to_os_interval_ms=500${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
[ ${#targets[@]} -gt 0 ] || targets=($(ls fuzz/corpus))

for target in "${targets[@]}"; do
  exe="build/fuzz/fuzz/fuzz_$target"
  work="build/fuzz/campaign/$target"
  mkdir -p "$work/new"
  dict=()
  case "$target" in
    b3d) dict=(-dict="$root/fuzz/dict/b3d.dict") ;;
    package_fetch) dict=(-dict="$root/fuzz/dict/package_fetch.dict") ;;
    xml_tree) dict=(-dict="$root/fuzz/dict/xml_tree.dict") ;;
    image|http_reply) ;;
    *) dict=(-dict="$root/fuzz/dict/xml.dict") ;;
  esac
  echo "== $target: $minutes min on $jobs cores"
  (cd "$work" && "$root/$exe" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
     -max_total_time=$((minutes * 60)) "${limits[@]}" \
     -close_fd_mask=3 "${dict[@]}" new "$root/fuzz/corpus/$target" > log.txt 2>&1) || true
  grep -E '^#[0-9]+.*(DONE|INITED)|cov:' "$work/log.txt" | tail -n 1 || true
  # Keep only what adds coverage to the committed corpus.
  "$exe" -merge=1 "${limits[@]}" "fuzz/corpus/$target" "$work/new" >"$work/merge.txt" 2>&1 || true
  ls "$work" | grep -E '^(crash|timeout|leak|oom|slow-unit)-' | sed "s|^|  found: $work/|" || true
done
