#!/usr/bin/env bash
# olvane-host --jobs N writes what --jobs 1 writes, in the same order, with the
# same status: on the example files, and on many events among malformed
# texts, null events, warnings and script errors.   jobs_test.sh HOST SOURCE_DIR
# shellcheck source=checks.sh
. "$2/tests/host/checks.sh"

# same_as_one NAME ARGS...: --jobs 1, then 2, 4 and 8, compared: standard
# output, standard error, the two together, and the status.
same_as_one() {
    local what=$1 jobs status1
    shift
    "$host" --jobs 1 "$@" >"$work/out1" 2>"$work/err1" </dev/null
    status1=$?
    "$host" --jobs 1 "$@" >"$work/both1" 2>&1 </dev/null
    for jobs in 2 4 8; do
        name="$what, --jobs $jobs"
        "$host" --jobs "$jobs" "$@" >"$work/out" 2>"$work/err" </dev/null
        status=$?
        status_is "$status1"
        diff -u "$work/out1" "$work/out" >&2 || fail "stdout differs"
        diff -u "$work/err1" "$work/err" >&2 || fail "stderr differs"
        "$host" --jobs "$jobs" "$@" >"$work/both" 2>&1 </dev/null
        diff -u "$work/both1" "$work/both" >&2 || fail "stdout and stderr together differ"
    done
}

same_as_one "the example files" "$examples/totals.lua" "$examples/events/orders.jsonl" \
    "$examples/events/big-order.json" "$examples/events/order.xml" --results
same_as_one "malformed lines" "$examples/totals.lua" "$data/malformed.jsonl" --results
same_as_one "malformed XML" "$examples/totals.lua" "$data/malformed.xml" "$examples/events/order.xml" \
    --results

# Many events: now and then a text that does not read, a null, a line of two texts.
for i in $(seq 1 600); do
    printf '{"n":%d}\n' "$i"
    case $((i % 50)) in
        3) echo '{"n":' ;;
        17) echo 'null' ;;
        29) printf '{"n":%d} {"n":%d}\n' "$((i + 1000))" "$((i + 2000))" ;;
    esac
done >"$work/many.jsonl"
same_as_one "many events" "$data/jobs.lua" "$work/many.jsonl" --results
name="many events, their status"
status_is 1

# Each copy has its own globals: the done of each counts its own share.
name="a done per copy"
"$host" --jobs 3 --done finish "$data/jobs.lua" "$work/many.jsonl" >"$work/out" 2>/dev/null
status=$?
status_is 1
dones=$(grep -c '^done ' "$work/out")
[ "$dones" -eq 3 ] || fail "$dones done lines, expected 3"
total=$(awk '/^done / { n += $2 } END { print n }' "$work/out")
events=$(grep -c '^event ' "$work/out")
[ "$total" -eq "$events" ] || fail "the copies counted $total events, the log shows $events"

# Events of a slow input are answered as they come, not once enough of them
# came to fill a batch or the input ended.
name="a slow input"
rm -f "$work/fifo"
mkfifo "$work/fifo"
"$host" --jobs 4 "$examples/totals.lua" --results <"$work/fifo" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/fifo"
for id in A-1 A-2; do
    printf '{"type":"order","id":"%s","lines":[{"qty":2,"price":1.5}]}\n' "$id" >&3
    tries=0
    while ! grep -qF "\"$id\"" "$work/out" && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    grep -qF "\"$id\"" "$work/out" || fail "no result for $id before the input went on"
done
exec 3>&-
wait "$pid"
status=$?
status_is 0
[ "$(wc -l <"$work/out")" -eq 2 ] || fail "$(wc -l <"$work/out") lines, expected 2"

# What one copy tells once is told once: a script that does not load, a
# named function that it lacks.
printf 'this is not Lua\n' >"$work/broken.lua"
run "a script that does not load" 1 --jobs 4 "$work/broken.lua" "$work/many.jsonl"
err_lines 1
err_has "script does not load"
run "a missing handler" 2 --jobs 4 --handler onOrder "$data/jobs.lua" "$work/many.jsonl"
messages_are "olvane-host: $data/jobs.lua: Olvane.onOrder is not a function (named by --handler)"

# The command line.
for bad in 0 513 x -1 ''; do
    run "--jobs '$bad'" 2 --jobs "$bad" "$data/jobs.lua"
    err_has "--jobs takes a count from 1 to 512"
done
run "--jobs with --convert" 2 --jobs 2 --convert json "$work/many.jsonl"
err_has "--jobs runs copies of a script, and --convert runs none"

finish jobs
