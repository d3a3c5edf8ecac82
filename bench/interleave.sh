#!/bin/sh
# Runs the same benchmarks of two builds of one benchmark program in turns on one pinned core and
# prints, per benchmark, the median CPU time of each build and old / new (above 1: new is faster).
#
#   bench/interleave.sh [-c core] [-r rounds] [-f filter] [-t min_time] OLD_PROGRAM NEW_PROGRAM
#
# Each round runs OLD then NEW (NEW then OLD in odd rounds, so neither always goes first) with
# one repetition of every benchmark the filter selects; the medians are over the rounds.
# Example, the skinning rows against a build of an older commit in another worktree:
#
#   bench/interleave.sh -c 7 -r 11 -f 'BM_SkinVerticesAndNormals/.*/morphs:0' \
#       ../old/build/release/bench/anim_deform_bench build/release/bench/anim_deform_bench
set -eu

core=7
rounds=9
filter=.
min_time=0.5
while getopts c:r:f:t: option; do
    case $option in
        c) core=$OPTARG ;;
        r) rounds=$OPTARG ;;
        f) filter=$OPTARG ;;
        t) min_time=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -ne 2 ]; then
    echo "usage: $0 [-c core] [-r rounds] [-f filter] [-t min_time] OLD_PROGRAM NEW_PROGRAM" >&2
    exit 2
fi
old=$1
new=$2

samples=$(mktemp)
trap 'rm -f "$samples"' EXIT

# Appends "build name cpu_time_ns" lines for one run of one program.
run() {
    taskset -c "$core" "$2" --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
        --benchmark_format=csv --benchmark_time_unit=ns 2>/dev/null |
        awk -F, -v build="$1" '
            $1 ~ /^"/ && $3 ~ /^[0-9.e+]+$/ { gsub(/"/, "", $1); print build, $1, $4 }' \
            >>"$samples"
}

i=0
while [ "$i" -lt "$rounds" ]; do
    if [ $((i % 2)) -eq 0 ]; then
        run old "$old"
        run new "$new"
    else
        run new "$new"
        run old "$old"
    fi
    i=$((i + 1))
done

echo "core $core, $rounds rounds, CPU time in ns (median)"
printf '%-60s %12s %12s %9s\n' benchmark old new old/new
for name in $(awk '{ print $2 }' "$samples" | awk '!seen[$0]++'); do
    median() {
        awk -v build="$1" -v name="$name" '$1 == build && $2 == name { print $3 }' "$samples" |
            sort -g | awk '{ v[NR] = $1 } END {
                if (NR == 0) print "nan";
                else if (NR % 2) print v[(NR + 1) / 2];
                else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    }
    o=$(median old)
    n=$(median new)
    awk -v name="$name" -v o="$o" -v n="$n" \
        'BEGIN { printf "%-60s %12.0f %12.0f %8.3fx\n", name, o, n, (n > 0 ? o / n : 0) }'
done
