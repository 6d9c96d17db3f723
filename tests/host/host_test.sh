#!/usr/bin/env bash
# Drives olvane-host on the example and on bad input: host_test.sh HOST SOURCE_DIR
# shellcheck source=checks.sh
. "$2/tests/host/checks.sh"

# The README's run: both example files.
run example 0 "$examples/orders.lua" "$examples/events/orders.jsonl" \
    "$examples/events/big-order.json"
out_is "$data/example.stdout"
err_has "warning: order A-1003 line 2 (filter) has no quantity"
err_lines 1

# Events from standard input, one per line; blank lines skipped.
feed '{"type":"order","id":"S-1","customer":"Sam","lines":[{"qty":2,"price":1.25}]}' '' \
    '{"type":"cancel","id":"S-1"}'
run stdin 0 "$examples/orders.lua"
out_has "order S-1 for Sam lines: 1 total: 2.50"
out_has "cancel S-1 refund: 2.50"
out_has "summary: 0 orders standing, revenue 0.00 from 2 events"
err_lines 0

# Malformed input: told with its place and json-c's reason, skipped, the rest
# still delivered. The cut line 2 goes on in the null of line 3; the text
# that begins line 4 ends it.
run malformed 1 "$examples/orders.lua" "$data/malformed.jsonl"
err_has "malformed.jsonl:3:5: malformed JSON: unexpected end of data"
err_lines 1
out_has "order M-1 for Mia lines: 1 total: 5.00"
out_has "order M-4 for Max lines: 1 total: 7.00"
out_has "from 2 events"
# Each row: the file's text (printf's escapes), its name, the message. A
# .jsonl file is read as standard input would be.
while IFS='|' read -r text file message; do
    printf "$text" >"$work/$file"
    run "malformed $file" 1 --convert json "$work/$file"
    err_is "olvane-host: $work/$file:$message"
    case $file in
        *.jsonl)
            input=$work/$file
            run "malformed $file on stdin" 1 --convert json
            err_is "olvane-host: <stdin>:$message"
            ;;
    esac
done <<'EOF'
x|first.json|1:1: malformed JSON: unexpected character
{"a":|truncated.json|1:6: malformed JSON: unexpected end of data
{"a":\n  [1,\n  2,,]}|lines.json|3:5: malformed JSON: unexpected character
{"a":"x\n y|string.json|2:3: malformed JSON: unexpected end of data
{"a": 1}\r\n{"b" 2}\r\n|crlf.jsonl|2:6: malformed JSON: object property name separator ':' expected
{"n":1}\n\n  {"n":2,]\n|blank.jsonl|3:10: malformed JSON: quoted object property name expected
[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]|deep.json|1:33: malformed JSON: nesting too deep
<a>\n<b>\n</a>|lines.xml|3:3: malformed XML: start-end tags mismatch
<a/><b/>|two.xml|1:5: malformed XML: two root elements
|empty.xml|1:1: malformed XML: no root element
<?xml version="1.0" encoding="x-nope"?><a/>|encoding.xml|1:31: malformed XML: unknown encoding "x-nope"
EOF
run malformed-xml 1 "$examples/orders.lua" "$data/malformed.xml" "$examples/events/order.xml"
err_has "malformed.xml:1:15: malformed XML: start-end tags mismatch"
out_has "order C-3001 for Carmen"

# A function that the command line names and the script does not define:
# an error of the command line, before init and any event.
run missing-handler 2 --handler onNothing "$examples/orders.lua" "$examples/events/orders.jsonl"
err_matches '^olvane-host: [^ ]*orders\.lua: Olvane\.onNothing is not a function \(named by --handler\)$'
err_lines 1
out_text ""
run missing-init-done 2 --init setup --done=finish "$examples/orders.lua" "$examples/events/orders.jsonl"
err_has "Olvane.setup is not a function (named by --init)"
err_has "Olvane.finish is not a function (named by --done)"
err_lines 2
out_text ""
# Named and defined: the handler runs, as init and done do.
run named-handler 0 --handler onEvent --init init --done done "$examples/orders.lua" \
    "$examples/events/big-order.json"
out_has "summary: 1 orders standing"
# Not named: init and done may be missing; a handler that goes missing is
# told for each event it misses.
feed '{"n":1}' '{"n":2}' '{"n":3}'
run handler-gone 1 "$data/once.lua"
out_text $'once 1\n'
err_is "olvane-host: <stdin>:2: Olvane.onEvent is not a function; event not delivered
olvane-host: <stdin>:3: Olvane.onEvent is not a function; event not delivered"

# Script errors, with the event they belong to; later events still run.
feed '{"type":"cancel","id":"Z-9"}' \
    '{"type":"order","id":"Z-1","customer":"Zoe","lines":[{"qty":1,"price":3}]}'
run script-error 1 "$examples/orders.lua"
err_matches '^olvane-host: <stdin>:1: script error: .*orders\.lua:[0-9]+: cancel of unknown order Z-9$'
out_has "order Z-1 for Zoe lines: 1 total: 3.00"
run error-values 1 "$data/errors.lua" "$data/errors.jsonl"
err_has "olvane-host: Olvane.init: script error: init failed"
err_has "errors.jsonl:1: script error: (error object is a table value)"
err_matches '^olvane-host: [^ ]*errors\.jsonl:2: script error: .*errors\.lua:8: plain$'
out_has "ok 3"
[ "$(grep -c '^olvane-host:' "$work/err")" -eq 3 ] || fail "three messages expected"
# Each with its traceback, as the stock interpreter shows one: the function
# that raised (Lua 5.5 calls it "global 'error'"), then the script's line.
[ "$(grep -c '^stack traceback:$' "$work/err")" -eq 3 ] || fail "three tracebacks expected"
err_matches $'^\t\\[C\\]: in (function|global) .error.$'
err_matches $'^\t[^ ]*errors\\.lua:8: in '

# A script that does not load, or whose main chunk fails, ends the run before
# any event, with one message.
for script in broken.lua main_fails.lua nope.lua; do
    run "no-script $script" 1 "$data/$script" "$examples/events/orders.jsonl"
    [ "$(grep -c '^olvane-host:' "$work/err")" -eq 1 ] || fail "one message expected"
    out_text ""
done
run broken-script 1 "$data/broken.lua" "$examples/events/big-order.json"
err_matches "broken\.lua: script does not load: .*broken\.lua:4: '\)' expected"
run failing-main 1 "$data/main_fails.lua" "$examples/events/big-order.json"
err_has "main_fails.lua: script failed while loading: no configuration"
err_matches $'^\t[^ ]*main_fails\\.lua:2: in main chunk$'
run missing-script 1 "$work/nope.lua" "$examples/events/big-order.json"
err_has "nope.lua: script does not load: cannot open"

# A missing file and a directory: each told, the next file still read.
run missing-file 1 "$examples/orders.lua" "$work/nope.json" "$examples/events/big-order.json"
err_has "nope.json: cannot open: No such file or directory"
out_has "order B-2001 for Barbara"
run directory 1 "$examples/orders.lua" "$examples/events"
err_has "events: cannot read: it is a directory"

# Standard input that is closed or cannot be read is told, in both modes.
name=closed-stdin
"$host" --convert json <&- >"$work/out" 2>"$work/err"
status=$?
status_is 1
err_is "olvane-host: <stdin>: cannot read: standard input is closed"
"$host" "$examples/orders.lua" - "$examples/events/big-order.json" <&- >"$work/out" 2>"$work/err"
status=$?
status_is 1
err_is "olvane-host: <stdin>: cannot read: standard input is closed"
out_has "summary: 1 orders standing, revenue 88.35 from 1 events"
input=$work
run directory-stdin 1 --convert json
err_is "olvane-host: <stdin>: cannot read: Is a directory"

# Valid JSON whose Value is Null: a warning, delivered as nil or converted as
# the empty text, and no problem.
for text in '{}' '[]' 'null' ' [ ] '; do
    feed "$text"
    run "null-convert $text" 0 --convert json
    out_text $'\n'
    err_is "olvane-host: <stdin>:1: warning: the event reads as no value ({}, [] and null do); converted as the empty text"
    feed '{"n":1}' "$text"
    run "null-deliver $text" 0 "$data/kinds.lua"
    out_text $'table\nnil\n'
    err_is "olvane-host: <stdin>:2: warning: the event reads as no value ({}, [] and null do); delivered as nil"
done
feed '{}'
run null-example 0 "$examples/orders.lua"
out_has "summary: 0 orders standing, revenue 0.00 from 1 events"

# A failed write to standard output or error: told once, status 1. A full
# standard output ends the run.
for i in $(seq 3000); do echo '{"order":{"id":"A-7","qty":3}}'; done >"$work/many.jsonl"
name=full-stdout
for args in "--convert xml $work/many.jsonl" "--convert json $examples/events/big-order.json" \
    "$examples/orders.lua $examples/events/orders.jsonl" "--help"; do
    # shellcheck disable=SC2086
    "$host" $args >/dev/full 2>"$work/err"
    status=$?
    status_is 1
    err_has "olvane-host: cannot write to standard output: No space left on device"
    [ "$(grep -c 'cannot write' "$work/err")" -eq 1 ] || fail "told more than once: $args"
done
name=closed-stdout
echo '{"a":1}' | "$host" --convert json >&- 2>"$work/err"
status=$?
status_is 1
err_is "olvane-host: cannot write to standard output: Bad file descriptor"
name=full-stderr
"$host" "$examples/orders.lua" "$examples/events/orders.jsonl" >"$work/out" 2>/dev/full
status=$?
status_is 1
out_has "summary: 2 orders standing"
echo '{}' | "$host" --convert json >"$work/out" 2>/dev/full
status=$?
status_is 1

# --results: each handler's result as one JSON line; nil prints nothing, an
# unreadable result or a script error is told, the next event still runs.
feed '{"kind":"doubled","n":4}' '{"give":"text"}' '{"kind":"nothing"}' '{"give":7}' \
    '{"kind":"two"}' '{"kind":"fn"}' '{"give":true}' '{"kind":"fail"}' '{}' '{"give":2.5}' \
    '{"give":3000000000}'
run results 1 "$data/results.lua" --results
out_text '{ "n": 8, "tags": [ "a", "b" ] }
"text"
7
"first"
true
"got nil"
2.5
3000000000.0
'
messages_are "olvane-host: <stdin>:6: script error: cannot read the result of onEvent: a function at run
olvane-host: <stdin>:8: script error: no result
olvane-host: <stdin>:9: warning: the event reads as no value ({}, [] and null do); delivered as nil"
feed '{"kind":"doubled","n":1}'
run results-pretty 0 "$data/results.lua" --results --pretty
out_text $'{\n  "n": 2,\n  "tags": [\n    "a",\n    "b"\n  ]\n}\n'
feed '{"give":1}'
run results-no-handler 2 --handler onNothing "$data/results.lua" --results
err_matches 'Olvane\.onNothing is not a function \(named by --handler\)$'
out_text ""
run results-filter 0 "$examples/totals.lua" "$examples/events/orders.jsonl" --results
out_text '{ "customer": "Ada", "id": "A-1001", "total": "19.00" }
{ "customer": "Grace", "id": "A-1002", "total": "17.00" }
{ "customer": "Linus", "id": "A-1003", "total": "39.90" }
'
run results-convert 2 --convert json --results
err_has "--results needs a script, and --convert runs none"

# Help and the command line.
run help 0 --help
for word in --handler --init --done --convert Examples: .jsonl; do out_has "$word"; done
run no-script 2
err_has "no script given"
run bad-option 2 --frobnicate x.lua
err_has "unknown option --frobnicate"
run bad-convert 2 --convert yaml
err_has "--convert takes json or xml"
run pretty-alone 2 --pretty x.lua
err_has "--pretty goes with --convert or --results"
run pretty-value 2 --convert json --pretty=yes
err_has "option --pretty takes no value"
run allow-loss-alone 2 --convert json --allow-loss
err_has "--allow-loss goes with --convert xml"

# Conversion to JSON, without a script.
run convert 0 --convert=json "$examples/events/big-order.json"
out_has '"id": "B-2001"'
out_has '"sku": "teapot"'
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "one event converts to one line"
feed '{"order":{"id":"A-7","qty":3}}'
run convert-pretty 0 --convert json --pretty
out_text $'{\n  "order": {\n    "id": "A-7",\n    "qty": 3\n  }\n}\n'
feed '{"order":{"id":"A-7","lines":[{"qty":3},{"qty":1}]}}'
run convert-pretty-xml 0 --convert xml --pretty
out_text '<order>
  <id>A-7</id>
  <lines>
    <qty>3</qty>
  </lines>
  <lines>
    <qty>1</qty>
  </lines>
</order>
'

# XML events: a document's root names the event; unreadable XML is told.
run xml-event 0 "$examples/orders.lua" "$examples/events/order.xml"
out_has "order C-3001 for Carmen lines: 2 total: 42.50"
err_lines 0

# JSON integers beyond int32 keep their value (as Numbers); within it they
# stay integers. Beyond 64 bits json-c itself saturates.
while read -r number converted; do
    feed "{\"ts\":$number}"
    run "integer $number" 0 --convert json
    out_text "{ \"ts\": $converted }"$'\n'
    feed "{\"give\":$number}"
    run "integer $number to Lua" 0 "$data/results.lua" --results
    out_text "$converted"$'\n'
done <<'EOF'
1703376000000 1703376000000.0
2147483647 2147483647
2147483648 2147483648.0
-2147483648 -2147483648
-2147483649 -2147483649.0
9007199254740993 9007199254740992.0
9223372036854775807 9.2233720368547758e+18
-9223372036854775808 -9.2233720368547758e+18
99999999999999999999999 1.8446744073709552e+19
EOF

# Conversion to XML and back: the mapping a script would see.
feed '{"order":{"id":"A-7","qty":3,"tags":["new","gift"]}}'
run convert-xml 0 --convert xml
out_has "<order>"
out_has "<tags>new</tags><tags>gift</tags>"
cp "$work/out" "$work/order.xml"
run convert-back 0 --convert json "$work/order.xml"
out_has '"qty": 3'
out_has '"tags": [ "new", "gift" ]'
# What XML cannot hold is told with its place, not printed; the next event
# still converts.
while IFS='|' read -r text message; do
    feed "$text" '{"ok":1}'
    run "convert-xml $text" 1 --convert xml
    err_is "olvane-host: <stdin>:1: cannot be written as XML$message"
    out_text $'<ok>1</ok>\n'
done <<'EOF'
{"orders":[{"id":1},{"id":2}]}| without loss: the items of orders
{"r":{"v":[[1,2],[3]]}}| without loss: the items of r.v[0] (and 1 more)
{"a b":1}|: the name "a b" of the root: no XML name
{"r":"bell \u0007"}|: the text of r: U+0007 is no XML character
{"id":"A-7","qty":3}|: the whole Value: a document is an Array with one member (the root element) and no items; this is an Array with 2 members and 0 items
EOF
# With --allow-loss, what XML can write is written, and the loss is a
# warning; what it cannot write at all is still a problem.
feed '{"orders":[{"id":1},{"id":2}]}' '{"r":{"v":[[1,2],[3]],"w":1}}' '{"a b":1}'
run allow-loss 1 --convert xml --allow-loss
out_text $'<orders/>\n<r><v/><v/><w>1</w></r>\n'
err_is "olvane-host: <stdin>:1: warning: written as XML with loss: the items of orders
olvane-host: <stdin>:2: warning: written as XML with loss: the items of r.v[0] (and 1 more)
olvane-host: <stdin>:3: cannot be written as XML: the name \"a b\" of the root: no XML name"
feed '{"orders":[{"id":1},{"id":2}]}'
run allow-loss-only 0 --convert xml --allow-loss
err_lines 1
# A Number that XML's 14 digits change is such a loss too.
feed '{"n":123456789012345678}'
run number-loss 1 --convert xml
err_is "olvane-host: <stdin>:1: cannot be written as XML without loss: the number of n: 123456789012345680 becomes 1.2345678901235e+17"
out_text ""
feed '{"n":123456789012345678}'
run number-loss-allowed 0 --convert xml --allow-loss
err_is "olvane-host: <stdin>:1: warning: written as XML with loss: the number of n: 123456789012345680 becomes 1.2345678901235e+17"
out_text $'<n>1.2345678901235e+17</n>\n'

finish host
