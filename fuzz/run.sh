#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build for a bounded time and fails on
# any crash, leak, timeout or sanitizer report.
#   fuzz/run.sh BUILD_DIR SECONDS [PARALLEL]
# New inputs go to BUILD_DIR/fuzz/work/NAME (seeded from fuzz/corpus/NAME,
# which stays as committed); a failing input to BUILD_DIR/fuzz/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
parallel=${3:-1}

list="$build/fuzz/fuzzers.txt"
[ -f "$list" ] || { echo "no $list: configure with -DOLVANE_FUZZ=ON first" >&2; exit 2; }
mkdir -p "$build/fuzz/work" "$build/fuzz/artifacts" "$build/fuzz/logs"

run_one() {
    local name=$1 dict
    case $name in
        json_*) dict=json.dict ;;
        xml_*) dict=xml.dict ;;
        *) dict=number.dict ;;
    esac
    mkdir -p "$build/fuzz/work/$name"
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict="$here/$dict" \
        -artifact_prefix="$build/fuzz/artifacts/$name-" \
        "$build/fuzz/work/$name" "$here/corpus/$name" >"$build/fuzz/logs/$name.log" 2>&1
}

names=$(cat "$list")
pids=() failed=0
for name in $names; do
    run_one "$name" &
    pids+=("$!:$name")
    if [ ${#pids[@]} -ge "$parallel" ]; then
        entry=${pids[0]}; pids=("${pids[@]:1}")
        wait "${entry%%:*}" || { echo "FAILED: ${entry#*:}" >&2; failed=1; }
    fi
done
for entry in "${pids[@]}"; do
    wait "${entry%%:*}" || { echo "FAILED: ${entry#*:}" >&2; failed=1; }
done

# One line per target: executions, coverage, corpus files and bytes.
for name in $names; do
    log="$build/fuzz/logs/$name.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
    files=$(find "$build/fuzz/work/$name" -type f | wc -l)
    bytes=$(find "$build/fuzz/work/$name" -type f -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
    printf '%-16s %10s runs  %-10s corpus %5d files %9d bytes\n' \
        "$name" "${runs:-?}" "${cov:-cov: ?}" "$files" "$bytes"
done
if [ "$failed" -ne 0 ]; then
    for name in $names; do
        if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error|check failed' \
            "$build/fuzz/logs/$name.log"; then
            echo "--- $name ---" >&2
            grep -m1 -A30 -E 'ERROR:|runtime error|check failed' "$build/fuzz/logs/$name.log" >&2
        fi
    done
    ls "$build/fuzz/artifacts" >&2
    exit 1
fi
