#!/usr/bin/env bash
# SIGINT and SIGTERM: the run ends, what was logged is flushed, the status is
# 128 + the signal; a second signal ends it at once, after writing out what
# standard output holds.   signals_test.sh HOST SOURCE_DIR
# shellcheck source=checks.sh
. "$2/tests/host/checks.sh"

ready=$work/ready
# wait_ready N: waits until the script has had event N.
wait_ready() {
    local tries=0
    while [ ! -e "$ready$1" ] && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    [ -e "$ready$1" ] || fail "the script never got event $1"
}
# start ARGS...: the host in the background, its pid in $pid, its standard
# input the file $stdin (default /dev/null). Hosts run under
# timeout, which passes signals on (to the host alone, with --foreground)
# and kills one that still runs after 20 s; env restores the SIGINT that a
# background job of a script ignores.
start() {
    rm -f "$ready"*
    OLVANE_READY=$ready timeout --foreground -s KILL 20 env --default-signal=INT \
        "$host" "$@" <"${stdin:-/dev/null}" >"$work/out" 2>"$work/err" &
    pid=$!
    stdin=
}
# stop SIGNAL...: signals the host once per argument, one right after the
# other, and waits for it, status in $status.
stop() {
    local signal
    for signal in "$@"; do kill -"$signal" "$pid" 2>/dev/null; done
    wait "$pid"
    status=$?
    [ "$status" -ne 137 ] || fail "still running 20 s after SIG$1"
}
# stall KIND: the events of a run whose second event loops as KIND says.
stall() {
    printf '%s\n' '{"n":1}' "{\"n\":2,\"stall\":\"$1\"}" '{"n":3}' >"$work/stall.jsonl"
}

for signal in INT TERM; do
    expected=$((128 + $(kill -l "$signal")))
    # One signal ends a loop wherever it runs, however often its errors are
    # caught; two end it too, with nothing of its output lost.
    for kind in loop wrap resume nested pcall xpcall; do
        for signals in "$signal" "$signal $signal"; do
            name="SIG$signals in a $kind loop"
            stall "$kind"
            start "$data/stall.lua" "$work/stall.jsonl"
            wait_ready 2
            # shellcheck disable=SC2086
            stop $signals
            status_is "$expected"
            out_text $'got 1\ngot 2\n'
            err_lines 0
        done
    done

    # A finalizer that loops is beyond the first signal; the second ends
    # the run at once and still writes out what the event had logged.
    name="SIG$signal in a finalizer"
    stall finalizer
    start "$data/stall.lua" "$work/stall.jsonl"
    wait_ready 2
    kill -"$signal" "$pid"
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || fail "a looping finalizer ended with the first signal"
    stop "$signal"
    status_is "$expected"
    out_text $'got 1\ngot 2\n'
    err_lines 0

    name="SIG$signal on input"
    rm -f "$work/fifo"
    mkfifo "$work/fifo"
    stdin=$work/fifo
    start "$data/stall.lua"
    exec 3>"$work/fifo"
    echo '{"n":1}' >&3
    wait_ready 1
    stop "$signal"
    exec 3>&-
    status_is "$expected"
    out_text $'got 1\n'
    err_lines 0
done

# A reader that goes away: SIGPIPE does not end the host unannounced; the
# write fails, is told, and the status is 1.
name="broken pipe"
for i in $(seq 20000); do echo "{\"give\":$i}"; done >"$work/many.jsonl"
"$host" "$data/results.lua" "$work/many.jsonl" --results 2>"$work/err" | head -1 >"$work/out"
status=${PIPESTATUS[0]}
status_is 1
out_text $'1\n'
err_is "olvane-host: cannot write to standard output: Broken pipe"

finish signal
