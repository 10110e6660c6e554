#!/usr/bin/env bash
# Start-up side by side: the program against a bare Qt window of the same size, each started
# RUNS times in turn under one Xvfb, timed from the start of the process to the first paint of its
# window, with the resident memory at that moment. Prints the medians and the ratios.
#   bench/startup_bench.sh build/release [RUNS]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-15}
export PROGRAM="$build/app/ombrelin" BARE="$build/bench/bare_window" PROBE="$build/bench/libfirst_paint_probe.so"
export RUNS=$runs DATABASE="$build/data/remedies.sqlite"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
cd "$work"  # the runs' records stay out of the caller's folder
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1024x768x24" bash -euo pipefail -c '
    measure() {  # program -> "ms kb"
        local t0 out
        t0=$(date +%s%N)
        out=$(BENCH_T0_NS=$t0 LD_PRELOAD="$PROBE" "$1" 2>/dev/null)
        rm -f "$XDG_RUNTIME_DIR/_.dll"
        echo "$out" | sed -E "s/first_paint_ms=([0-9.]+) rss_kb=([0-9]+) anon_kb=([0-9]+) file_kb=([0-9]+)/\1 \2 \3 \4/"
    }
    median() { sort -n | awk "{ a[NR] = \$1 } END { print a[int((NR + 1) / 2)] }"; }
    measure "$BARE" >/dev/null; measure "$PROGRAM" >/dev/null   # warm the caches
    : > bare.txt; : > ours.txt
    for _ in $(seq "$RUNS"); do
        measure "$BARE" >> bare.txt
        measure "$PROGRAM" >> ours.txt
    done
    bare_ms=$(cut -d" " -f1 bare.txt | median); ours_ms=$(cut -d" " -f1 ours.txt | median)
    bare_kb=$(cut -d" " -f2 bare.txt | median); ours_kb=$(cut -d" " -f2 ours.txt | median)
    db_kb=$(( $(stat -c %s "$DATABASE") / 1024 ))
    bare_anon=$(cut -d" " -f3 bare.txt | median); ours_anon=$(cut -d" " -f3 ours.txt | median)
    bare_file=$(cut -d" " -f4 bare.txt | median); ours_file=$(cut -d" " -f4 ours.txt | median)
    echo "runs: $RUNS each, alternating"
    echo "first paint: bare window ${bare_ms} ms, Ombrelin ${ours_ms} ms, ratio $(awk "BEGIN { printf \"%.2f\", $ours_ms / $bare_ms }") (goal <= 1.30)"
    echo "resident memory: bare window ${bare_kb} kB, Ombrelin ${ours_kb} kB, database ${db_kb} kB"
    echo "  of which anonymous: bare ${bare_anon} kB, Ombrelin ${ours_anon} kB; file-backed: bare ${bare_file} kB, Ombrelin ${ours_file} kB"
    echo "memory ratio to bare + database: $(awk "BEGIN { printf \"%.2f\", $ours_kb / ($bare_kb + $db_kb) }") (goal <= 1.00)"
'
