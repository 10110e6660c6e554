#!/usr/bin/env bash
# Builds the fuzz preset and runs its libFuzzer targets, each from its seeds in fuzz/corpus/<name>.
# New inputs and any crash go to a temporary folder, never into the tree; a crash's input is kept
# there and its path printed.
#   bash fuzz/run.sh SECONDS [TARGET...]     each target (or those named) for SECONDS
#   bash fuzz/run.sh --total SECONDS         SECONDS shared out among all targets, as CI does
# Extra libFuzzer flags may be given in FUZZ_FLAGS, e.g. FUZZ_FLAGS="-jobs=8 -workers=8".
set -euo pipefail
cd "$(dirname "$0")/.."

total=
if [ "${1:-}" = --total ]; then
    total=${2:?seconds}
    shift 2
else
    each=${1:?"seconds per target (or --total SECONDS)"}
    shift
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${JOBS:-4}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for binary in build/fuzz/fuzz/fuzz_*; do
        [ -x "$binary" ] && targets+=("${binary##*/fuzz_}")
    done
fi
[ -n "$total" ] && each=$(( total / ${#targets[@]} > 0 ? total / ${#targets[@]} : 1 ))

root=$(pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ombrelin-fuzz.XXXXXX")
cd "$work"  # libFuzzer's own files (the logs of -jobs) land here too
failed=()
for target in "${targets[@]}"; do
    mkdir -p "$work/$target/corpus"
    seeds=$root/fuzz/corpus/$target
    [ -d "$seeds" ] || seeds=
    echo "== fuzz_$target for ${each}s"
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$root/build/fuzz/fuzz/fuzz_$target" -max_total_time="$each" -timeout=10 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$work/$target/" ${FUZZ_FLAGS:-} \
        "$work/$target/corpus" $seeds >"$work/$target/log" 2>&1; then
        failed+=("$target")
        tail -n 40 "$work/$target/log"
    else
        grep -E '^stat::number_of_executed_units' "$work/$target/log" | sed 's/^/   /'
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}; inputs and logs are in $work" >&2
    exit 1
fi
rm -rf "$work"
echo "fuzzing found nothing in ${#targets[@]} targets"
