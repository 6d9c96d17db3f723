#!/usr/bin/env bash
# Drives olvane-host on the example and on bad input: host_test.sh HOST SOURCE_DIR
set -u
host=$1
src=$2
data=$src/tests/host
examples=$src/examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL [$name]: $*" >&2
    failures=$((failures + 1))
}

# run NAME EXIT ARGS... [< input]: runs the host, keeps out, err and status.
run() {
    name=$1 expected=$2
    shift 2
    "$host" "$@" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}

out_has() { grep -qF -- "$1" "$work/out" || fail "stdout lacks: $1"; }
err_has() { grep -qF -- "$1" "$work/err" || fail "stderr lacks: $1"; }
out_is() { diff -u "$1" "$work/out" >&2 || fail "stdout differs from $1"; }
err_lines() {
    local n
    n=$(wc -l <"$work/err")
    [ "$n" -eq "$1" ] || fail "stderr has $n lines, expected $1"
}

# The README's run: both example files.
run example 0 "$examples/orders.lua" "$examples/events/orders.jsonl" \
    "$examples/events/big-order.json"
out_is "$data/example.stdout"
err_has "warning: order A-1003 line 2 (filter) has no quantity"
err_lines 1

# Events from standard input, one per line; blank lines skipped.
printf '%s\n\n%s\n' '{"type":"order","id":"S-1","customer":"Sam","lines":[{"qty":2,"price":1.25}]}' \
    '{"type":"cancel","id":"S-1"}' | run stdin 0 "$examples/orders.lua"
out_has "order S-1 for Sam lines: 1 total: 2.50"
out_has "cancel S-1 refund: 2.50"
out_has "summary: 0 orders standing, revenue 0.00 from 2 events"
err_lines 0

# Malformed JSON and a null event: told, skipped, the rest still delivered.
run malformed 1 "$examples/orders.lua" "$data/malformed.jsonl"
err_has "malformed.jsonl:2: not a readable JSON document"
err_has "malformed.jsonl:3: the event is null; nothing to deliver"
err_lines 2
out_has "order M-1 for Mia lines: 1 total: 5.00"
out_has "order M-4 for Max lines: 1 total: 7.00"
out_has "from 2 events"

# A handler that is not a function of the module table.
run missing-handler 1 --handler onNothing "$examples/orders.lua" "$examples/events/orders.jsonl"
err_has "orders.jsonl:1: Olvane.onNothing is not a function; event not delivered"
err_has "orders.jsonl:4: Olvane.onNothing is not a function; event not delivered"
err_lines 4
out_has "orders: ready, events go to Olvane.onNothing"
out_has "summary: 0 orders standing, revenue 0.00 from 4 events"

# Script errors, with the event they belong to; later events still run.
printf '%s\n' '{"type":"cancel","id":"Z-9"}' \
    '{"type":"order","id":"Z-1","customer":"Zoe","lines":[{"qty":1,"price":3}]}' \
    | run script-error 1 "$examples/orders.lua"
err_has "olvane-host: <stdin>:1: script error: $examples/orders.lua:"
err_has ": cancel of unknown order Z-9"
out_has "order Z-1 for Zoe lines: 1 total: 3.00"
run error-values 1 "$data/errors.lua" "$data/errors.jsonl"
err_has "olvane-host: Olvane.init: script error: init failed"
err_has "errors.jsonl:1: script error with a value that is no text"
err_has "errors.jsonl:2: script error: $data/errors.lua:8: plain"
out_has "ok 3"
err_lines 3

# A script that does not load, a missing file, a directory: each told.
run broken-script 1 "$data/broken.lua" "$examples/events/big-order.json"
err_has "broken.lua: script does not load:"
err_has "big-order.json: Olvane.onEvent is not a function; event not delivered"
run missing-file 1 "$examples/orders.lua" "$work/nope.json" "$examples/events/big-order.json"
err_has "nope.json: cannot open: No such file or directory"
out_has "order B-2001 for Barbara"
run directory 1 "$examples/orders.lua" "$examples/events"
err_has "events: cannot read: it is a directory"
run missing-script 1 "$work/nope.lua" "$examples/events/big-order.json"
err_has "nope.lua: script does not load: cannot open"

# Help and the command line.
run help 0 --help
for word in --handler --init --done --convert Examples: .jsonl; do out_has "$word"; done
run no-script 2
err_has "no script given"
run bad-option 2 --frobnicate x.lua
err_has "unknown option --frobnicate"
run bad-convert 2 --convert yaml
err_has "--convert takes json or xml"

# Conversion to JSON, without a script.
run convert 0 --convert=json "$examples/events/big-order.json"
out_has '"id": "B-2001"'
out_has '"sku": "teapot"'
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "one event converts to one line"

# XML events: a document's root names the event; unreadable XML is told.
run xml-event 0 "$examples/orders.lua" "$examples/events/order.xml"
out_has "order C-3001 for Carmen lines: 2 total: 42.50"
err_lines 0
run malformed-xml 1 "$examples/orders.lua" "$data/malformed.xml" "$examples/events/order.xml"
err_has "malformed.xml: not a readable XML document"
out_has "order C-3001 for Carmen"

# Conversion to XML and back: the mapping a script would see.
echo '{"order":{"id":"A-7","qty":3,"tags":["new","gift"]}}' | run convert-xml 0 --convert xml
out_has "<order>"
out_has "<tags>new</tags><tags>gift</tags>"
cp "$work/out" "$work/order.xml"
run convert-back 0 --convert json "$work/order.xml"
out_has '"qty": 3'
out_has '"tags": [ "new", "gift" ]'
echo '{"id":"A-7","qty":3}' | run convert-no-root 1 --convert xml
err_has "cannot be written as XML"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all host checks passed"
