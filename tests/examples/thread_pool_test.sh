#!/usr/bin/env bash
# The thread-pool example gives what olvane-host gives with one state: the
# same results in input order, with one worker or many.
#   thread_pool_test.sh THREAD_POOL OLVANE_HOST SOURCE_DIR
set -euo pipefail
pool=$1 host=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Many events, so that the workers take turns; one line is not JSON.
for i in $(seq 1 2000); do
    printf '{"type":"order","id":"B-%d","customer":"c%d","lines":[{"qty":%d,"price":1.25}]}\n' \
        "$i" "$((i % 7))" "$((i % 5))"
    [ "$i" = 1000 ] && echo '{"type":"order",'
    [ $((i % 100)) = 0 ] && echo '{"type":"cancel","id":"B-1"}'
done >"$work/events.jsonl"

bad=$(grep -n '^{"type":"order",$' "$work/events.jsonl" | cut -d: -f1)

status=0
"$host" "$source/examples/totals.lua" "$work/events.jsonl" --results >"$work/expected" 2>/dev/null || status=$?
[ "$status" = 1 ] || { echo "olvane-host: exit $status, not 1" >&2; exit 1; }
for workers in 1 4; do
    status=0
    "$pool" "$source/examples/totals.lua" "$work/events.jsonl" "$workers" >"$work/got" 2>"$work/err" || status=$?
    [ "$status" = 1 ] || { echo "$workers workers: exit $status, not 1" >&2; exit 1; }
    grep -q "^event $bad: malformed JSON" "$work/err" || { echo "$workers workers: no message" >&2; exit 1; }
    cmp "$work/expected" "$work/got" || { echo "$workers workers: other results" >&2; exit 1; }
done
echo "thread-pool gives olvane-host's $(wc -l <"$work/expected") results"
