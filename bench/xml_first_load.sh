#!/bin/sh
# Times the first XML load of a fresh process: each library in turn parses and frees each input in
# processes of its own on one pinned core, and the script prints, per input and library, the
# median CPU time and minor page faults of the first load, and pugixml / ours (above 1: ours is
# faster). With -n N each process loads N times, and the script adds the median of the last load
# (load N): the steady state of a process that does nothing else, once its heap has settled
# (with heap trimming off, glibc needs a few loads to grow it to what a load uses).
#
#   bench/xml_first_load.sh [-c core] [-r rounds] [-n loads] [-l libraries] XML_BENCH_PROGRAM
#
# The inputs are those the benchmark program parses in its steady-state benchmarks, written to
# files first (--write_inputs), so building the generated mesh never warms the heap of a timed
# process. Each round runs the libraries in the order given, reversed in odd rounds. The processes
# inherit the environment: the allocator state is glibc's defaults unless GLIBC_TUNABLES sets it,
# and the header says which. Examples, default heap trimming and then trimming off:
#
#   bench/xml_first_load.sh -r 21 -n 8 build/release/bench/xml_bench
#   GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824 \
#       bench/xml_first_load.sh -r 21 -n 8 build/release/bench/xml_bench
set -eu

core=7
rounds=15
loads=1
libraries="ours pugixml"
while getopts c:r:n:l: option; do
    case $option in
        c) core=$OPTARG ;;
        r) rounds=$OPTARG ;;
        n) loads=$OPTARG ;;
        l) libraries=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ]; then
    echo "usage: $0 [-c core] [-r rounds] [-n loads] [-l libraries] XML_BENCH_PROGRAM" >&2
    exit 2
fi
program=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tunables are for the timed processes only.
env -u GLIBC_TUNABLES "$program" --write_inputs="$work" >"$work/names"
reversed=$(echo "$libraries" | awk '{ for (i = NF; i > 0; i--) printf "%s ", $i }')

# Appends "input library load cpu_ms minor_faults" lines for one fresh process.
run() {
    taskset -c "$core" "$program" --fresh="$2" --loads="$loads" "$work/$1.xml" |
        awk -v input="$1" -v library="$2" '$1 == "load" { print input, library, $2, $4, $8 }' \
            >>"$work/samples"
}

i=0
while [ "$i" -lt "$rounds" ]; do
    if [ $((i % 2)) -eq 0 ]; then order=$libraries; else order=$reversed; fi
    for input in real mesh; do
        for library in $order; do run "$input" "$library"; done
    done
    i=$((i + 1))
done

# Median of column $3 (4: CPU ms, 5: faults) over the samples of input $1, library $2, load $4.
median() {
    awk -v input="$1" -v library="$2" -v column="$3" -v which="$4" '
        $1 == input && $2 == library && $3 == which { print $column }' \
        "$work/samples" |
        sort -g | awk '{ v[NR] = $1 } END {
            if (NR == 0) print "nan";
            else if (NR % 2) print v[(NR + 1) / 2];
            else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "core $core, $rounds fresh processes per library and input, $loads load(s) each"
echo "allocator: glibc malloc, ${GLIBC_TUNABLES:+GLIBC_TUNABLES=}${GLIBC_TUNABLES:-default tunables}"
sed "s|^$work/||" "$work/names"
whiches=1
if [ "$loads" -gt 1 ]; then whiches="1 $loads"; fi
for which in $whiches; do
    if [ "$which" = 1 ]; then
        echo "first load of a fresh process, median:"
    else
        echo "load $loads of the same processes, median:"
    fi
    printf '  %-6s %-10s %10s %13s %14s\n' input library cpu_ms minor_faults pugixml/ours
    for input in real mesh; do
        ours=$(median "$input" ours 4 "$which")
        for library in $libraries; do
            ms=$(median "$input" "$library" 4 "$which")
            faults=$(median "$input" "$library" 5 "$which")
            ratio=""
            if [ "$library" = pugixml ]; then
                ratio=$(awk -v o="$ours" -v p="$ms" 'BEGIN { printf "%.3fx", (o > 0 ? p / o : 0) }')
            fi
            printf '  %-6s %-10s %10.2f %13.0f %14s\n' "$input" "$library" "$ms" "$faults" "$ratio"
        done
    done
done
