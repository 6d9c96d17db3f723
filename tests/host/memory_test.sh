#!/usr/bin/env bash
# olvane-host under a memory limit: an event that memory cannot hold is told
# as such, the next events still run, and nothing written is lost.
#   memory_test.sh HOST SOURCE_DIR
# shellcheck source=checks.sh
. "$2/tests/host/checks.sh"

# limited COMMAND...: runs it with 200 MB of address space. A sanitizer's
# runtime reserves far more than that at start: there, no limit is set.
limited() {
    if ldd "$host" 2>/dev/null | grep -q 'lib[alt]san'; then
        "$@"
    else
        (ulimit -v 200000 && "$@")
    fi
}

# What /dev/zero gives is no text: told at once, then the search for a
# line end, bounded by --max-event-bytes (1 GiB by default), is given up.
printf '%s\n' '{"n":1}' >"$work/first.jsonl"
ln -s /dev/zero "$work/zero.jsonl"
name=dev-zero
OLVANE_READY=$work/ready limited "$host" "$data/stall.lua" "$work/first.jsonl" "$work/zero.jsonl" \
    >"$work/out" 2>"$work/err"
status=$?
status_is 1
out_text $'got 1\ndone\n'
err_is "olvane-host: $work/zero.jsonl:1:1: malformed JSON: unexpected zero byte
olvane-host: $work/zero.jsonl:1: no line end within 1073741824 bytes after the malformed text (--max-event-bytes); the rest is skipped"

# A 300 MB text does not fit in 200 MB: told, skipped without being kept,
# and the event after it on the next line is delivered.
if ! ldd "$host" 2>/dev/null | grep -q 'lib[alt]san'; then
    name=big-text
    { echo '{"n":1}'; printf '{"n":2,"s":"'; head -c 300000000 /dev/zero | tr '\0' a
      printf '"}\n'; echo '{"n":3}'; } |
        OLVANE_READY=$work/ready limited "$host" "$data/stall.lua" >"$work/out" 2>"$work/err"
    status=${PIPESTATUS[1]}
    status_is 1
    out_text $'got 1\ngot 3\ndone\n'
    err_is "olvane-host: <stdin>:2: not enough memory for this event"
fi

finish memory
