#!/usr/bin/env bash
# Start-up side by side, in one Xvfb, pinned to the same cores, interleaved run by run:
#   - a bare window of the program's size with no text;
#   - the yardstick: the same window with one line of Chinese in the program's font;
#   - the program, its runtime folder on tmpfs (as /run/user is) and on the disk's file system;
#   - the program over a database four times today's, on both.
# Each is timed from the start of its process to the first paint of its window (the program's
# shows the titles and the count), with the resident memory at that moment. Prints p50 and p90
# and the ratios to both windows. Every file it writes goes into a temporary folder. Given a second
# build folder (the program as it was before a change), that program runs in every round as well,
# and its figures are printed beside.
#   bench/startup_bench.sh build/release [RUNS] [CPUS] [BASELINE_BUILD]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-21}
cpus=${3:-0-3}
baseline=${4:+$(cd "$4" && pwd)}
cmake --build "$build" --target ombrelin bare_window chinese_label_window first_paint_probe \
    ombrelin_x4 >/dev/null
[ -z "$baseline" ] || cmake --build "$baseline" --target ombrelin ombrelin_x4 >/dev/null

results=$(mktemp -d "${TMPDIR:-/tmp}/ombrelin-startup.XXXXXX")
tmpfs_root=/dev/shm
[ "$(stat -f -c %T "$tmpfs_root" 2>/dev/null)" = tmpfs ] || tmpfs_root=$(findmnt -n -t tmpfs -o TARGET | head -1)
tmpfs_run=$(mktemp -d "$tmpfs_root/ombrelin-run.XXXXXX")
disk_run="$results/runtime"
mkdir -m 700 "$disk_run"
chmod 700 "$tmpfs_run"
trap 'rm -rf "$tmpfs_run" "$disk_run"' EXIT

export RUNS=$runs RESULTS=$results TMPFS_RUN=$tmpfs_run DISK_RUN=$disk_run
export PROBE="$build/bench/libfirst_paint_probe.so"
export BARE="$build/bench/bare_window" ANCHOR="$build/bench/chinese_label_window"
export PROGRAM="$build/app/ombrelin" PROGRAM_X4="$build/bench/ombrelin_x4"
export BASELINE=${baseline:+$baseline/app/ombrelin} BASELINE_X4=${baseline:+$baseline/bench/ombrelin_x4}
export DATABASE="$build/data/remedies.sqlite" DATABASE_X4="$build/bench/remedies_x4.sqlite"
export TMPFS_TYPE=$(findmnt -nf -o FSTYPE --target "$tmpfs_run") DISK_TYPE=$(findmnt -nf -o FSTYPE --target "$disk_run")
unset QT_QPA_PLATFORM

taskset -c "$cpus" xvfb-run -a -s "-screen 0 1024x768x24" bash -euo pipefail -c '
    measure() {  # name program runtime-folder -> appends "ms rss_kb" to $RESULTS/name.txt
        local t0 out
        t0=$(date +%s%N)
        out=$(XDG_RUNTIME_DIR=$3 BENCH_T0_NS=$t0 LD_PRELOAD="$PROBE" "$2" 2>/dev/null)
        rm -f "$3/_.dll"
        echo "$out" | sed -E "s/first_paint_ms=([0-9.]+) rss_kb=([0-9]+).*/\1 \2/" >> "$RESULTS/$1.txt"
    }
    round() {
        measure bare "$BARE" "$TMPFS_RUN"
        measure anchor "$ANCHOR" "$TMPFS_RUN"
        measure ours_tmpfs "$PROGRAM" "$TMPFS_RUN"
        measure ours_disk "$PROGRAM" "$DISK_RUN"
        measure x4_tmpfs "$PROGRAM_X4" "$TMPFS_RUN"
        measure x4_disk "$PROGRAM_X4" "$DISK_RUN"
        [ -z "$BASELINE" ] || {
            measure base_tmpfs "$BASELINE" "$TMPFS_RUN"
            measure base_disk "$BASELINE" "$DISK_RUN"
            measure base_x4_tmpfs "$BASELINE_X4" "$TMPFS_RUN"
            measure base_x4_disk "$BASELINE_X4" "$DISK_RUN"
        }
    }
    round; rm -f "$RESULTS"/*.txt   # warm the caches
    for _ in $(seq "$RUNS"); do round; done
'

# The value at fraction $2 of the sorted column $1 of a result file (nearest rank).
pct() { cut -d" " -f"$1" "$3" | sort -n | awk -v p="$2" '{ a[NR] = $1 } END { i = int(p * NR); if (i < p * NR) i++; if (i < 1) i = 1; print a[i] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
db_kb=$(( $(stat -c %s "$DATABASE") / 1024 ))
db4_kb=$(( $(stat -c %s "$DATABASE_X4") / 1024 ))
bare50=$(pct 1 0.5 "$results/bare.txt"); bare90=$(pct 1 0.9 "$results/bare.txt")
anchor50=$(pct 1 0.5 "$results/anchor.txt"); anchor90=$(pct 1 0.9 "$results/anchor.txt")
anchor_kb=$(pct 2 0.5 "$results/anchor.txt")
entries=("bare:bare window, no text" "anchor:window + one Chinese line (anchor)"
         "ours_tmpfs:Ombrelin, $TMPFS_TYPE" "ours_disk:Ombrelin, $DISK_TYPE"
         "x4_tmpfs:Ombrelin 4x database, $TMPFS_TYPE" "x4_disk:Ombrelin 4x database, $DISK_TYPE")
[ -z "$baseline" ] || entries+=("base_tmpfs:baseline, $TMPFS_TYPE" "base_disk:baseline, $DISK_TYPE"
                                "base_x4_tmpfs:baseline 4x database, $TMPFS_TYPE"
                                "base_x4_disk:baseline 4x database, $DISK_TYPE")
# The goals for one program: its results at today's size and at four times, on tmpfs.
goals() {
    local ours50 ours90 x450 x490 ours_kb
    ours50=$(pct 1 0.5 "$results/$2.txt"); ours90=$(pct 1 0.9 "$results/$2.txt")
    x450=$(pct 1 0.5 "$results/$3.txt"); x490=$(pct 1 0.9 "$results/$3.txt")
    ours_kb=$(pct 2 0.5 "$results/$2.txt")
    echo "goals for $1 ($TMPFS_TYPE): first paint / anchor p50 $(ratio "$ours50" "$anchor50") (<= 1.15), p90 $(ratio "$ours90" "$anchor90") (<= 1.30)"
    echo "  memory: ${ours_kb} kB against anchor + database $((anchor_kb + db_kb)) kB, ratio $(ratio "$ours_kb" "$((anchor_kb + db_kb))") (<= 1.00)"
    echo "  4x database / today's: p50 $(ratio "$x450" "$ours50"), p90 $(ratio "$x490" "$ours90") (<= 1.20)"
}
{
    echo "runs: $runs of each, interleaved, on cores $cpus; runtime folders: $TMPFS_TYPE and $DISK_TYPE"
    echo "database: ${db_kb} kB today, ${db4_kb} kB at four times"
    [ -z "$baseline" ] || echo "baseline: $baseline"
    printf "%-34s %9s %9s %15s %15s %9s\n" "" "p50 ms" "p90 ms" "/bare p50 p90" "/anchor p50 p90" "RSS kB"
    for entry in "${entries[@]}"; do
        file="$results/${entry%%:*}.txt"
        p50=$(pct 1 0.5 "$file"); p90=$(pct 1 0.9 "$file")
        printf "%-34s %9s %9s %7s %7s %7s %7s %9s\n" "${entry#*:}" "$p50" "$p90" \
            "$(ratio "$p50" "$bare50")" "$(ratio "$p90" "$bare90")" \
            "$(ratio "$p50" "$anchor50")" "$(ratio "$p90" "$anchor90")" "$(pct 2 0.5 "$file")"
    done
    goals Ombrelin ours_tmpfs x4_tmpfs
    [ -z "$baseline" ] || goals baseline base_tmpfs base_x4_tmpfs
    echo "raw results: $results"
} | tee "$results/summary.txt"
