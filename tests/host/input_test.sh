#!/usr/bin/env bash
# The shapes of olvane-host's input: JSON as a stream of texts, XML as one
# document, what --input and --max-event-bytes say, and every malformed
# text told with its place.   input_test.sh HOST SOURCE_DIR
# shellcheck source=checks.sh
. "$2/tests/host/checks.sh"

# Each row: the input (printf's escapes), the options, the exit status, the
# converted events ("\n" between) and the messages ("|" between, each
# what follows the name of the input), and a file name. A row runs on
# standard input, and once more from a file of that name when it is given.
# "-" stands for an empty column.
while IFS=$'\t' read -r text options code expected messages file; do
    [ -n "$text" ] || continue
    [ "$text" = '-' ] && text=''
    [ "$expected" = '-' ] && expected=''
    [ "$messages" = '-' ] && messages=''
    [ "$options" = '-' ] && options=''
    [ "$file" = '-' ] && file=''
    printf -v expected '%b' "$expected"
    [ -z "$expected" ] || expected+=$'\n'
    # shellcheck disable=SC2086
    for source in '<stdin>' ${file:+"$work/$file"}; do
        feed_text "$text"
        if [ "$source" = '<stdin>' ]; then
            # shellcheck disable=SC2086
            run "$text ($options)" "$code" --convert json $options
        else
            cp "$work/in" "$source"
            # shellcheck disable=SC2086
            run "$text ($options) in $file" "$code" --convert json $options "$source"
        fi
        out_text "$expected"
        want=
        if [ -n "$messages" ]; then
            want=$(printf '%s\n' "$messages" | tr '|' '\n' | sed "s#^#olvane-host: $source#")$'\n'
        fi
        err_text "$want"
    done
done <<'EOF_CASES'
{\n  "a": [1,\n    2]\n}\n	-	0	{ "a": [ 1, 2 ] }	-	pretty.json
{"a":1} {"b":2}\n	-	0	{ "a": 1 }\n{ "b": 2 }	-	line.jsonl
{"a":1}\n\n{"b":2}\n{"c":\n3}\n	-	0	{ "a": 1 }\n{ "b": 2 }\n{ "c": 3 }	-	two.json
1 -2.5 true "x" 'y' NaN	-	1	1\n-2.5\ntrue\n"x"\n"y"	:1:21: cannot be written as JSON	words.ndjson
-	-	0	-	-	empty.json
 \n\t\r\n	-	0	-	-	blank.json
// events\n{"a":1} /* one */\n/* the end */\n	-	0	{ "a": 1 }	-	comments.json
<a><b>1</b></a>	-	0	{ "a": { "b": 1 } }	-	doc.xml
\xef\xbb\xbf \n<a>1</a>	-	0	{ "a": 1 }	-	-
<a>1</a>	--input json	1	-	:1:1: malformed JSON: unexpected character	-
{"a":1}	--input=xml	1	-	:1:1: malformed XML: text outside the root element	-
{"a":1,,} {"b":2}\n{"c":3} {"d":4}\n	-	1	{ "c": 3 }\n{ "d": 4 }	:1:8: malformed JSON: quoted object property name expected	bad.jsonl
{"n":1,\n{"n":2}\n{"n":3,"x":\n{"n":4}\n	-	1	{ "n": 2 }	:1:8: malformed JSON: unexpected end of data|:4:8: malformed JSON: unexpected end of data	cut.jsonl
{"n":1}\n{\n  "a": 1\n  "b": 2\n}\n{"n":2}	-	1	{ "n": 1 }\n{ "n": 2 }	:4:3: malformed JSON: object value separator ',' expected|:5:1: malformed JSON: unexpected character	pretty.json
{"a":1} x {"b":2}	-	1	{ "a": 1 }\n{ "b": 2 }	:1:9: malformed JSON: unexpected character	-
12ab\n7	-	1	7	:1:3: malformed JSON: number expected	-
{"a":1}]\n	-	1	{ "a": 1 }	:1:8: malformed JSON: unexpected character	-
{"a":"x\0y"}\n{"b":1}\n	-	1	{ "b": 1 }	:1:8: malformed JSON: unexpected zero byte	zero.json
{"a": "0123456789"}\n{"b":1}\n	--max-event-bytes 16	1	{ "b": 1 }	:1: the event is longer than 16 bytes (--max-event-bytes)	long.jsonl
[\n  "0123456789",\n  "0123456789"\n]\n{"b":1}	--max-event-bytes=16	1	{ "b": 1 }	:1: the event is longer than 16 bytes (--max-event-bytes)	long.json
{"a":1} {"bb": "0123456789"} 3	--max-event-bytes 16	1	{ "a": 1 }\n3	:1:9: the event is longer than 16 bytes (--max-event-bytes)	-
<a>0123456789</a>	--max-event-bytes 16	1	-	: the event is longer than 16 bytes (--max-event-bytes)	long.xml
\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0	--max-event-bytes 8	1	-	:1:1: malformed JSON: unexpected zero byte|:1: no line end within 8 bytes after the malformed text (--max-event-bytes); the rest is skipped	nul.jsonl
EOF_CASES

# A text that does not end, such as what /dev/zero gives, is told, and so is
# the search for the next line, within the limit; the next file is read.
printf '{"a":1}\n' >"$work/first.jsonl"
ln -s /dev/zero "$work/zero.jsonl"
run "dev-zero" 1 --convert json --max-event-bytes 1M "$work/first.jsonl" "$work/zero.jsonl" \
    "$work/first.jsonl"
out_text $'{ "a": 1 }\n{ "a": 1 }\n'
err_is "olvane-host: $work/zero.jsonl:1:1: malformed JSON: unexpected zero byte
olvane-host: $work/zero.jsonl:1: no line end within 1048576 bytes after the malformed text (--max-event-bytes); the rest is skipped"

# Where an event is: FILE:LINE, with the column when it shares its line.
printf '{"kind":"fail"}\n  {"give":1} {"kind":"fail"}\n' >"$work/where.jsonl"
run where 1 "$data/results.lua" --results "$work/where.jsonl"
out_text $'1\n'
messages_are "olvane-host: $work/where.jsonl:1: script error: no result
olvane-host: $work/where.jsonl:2:14: script error: no result"

# A script sees the events of each shape.
feed_text '{"n":1}{"n":2}\n[\n3\n]'
run script 0 "$data/kinds.lua"
out_text $'table\ntable\ntable\n'

# The options' values.
while IFS='|' read -r options message; do
    # shellcheck disable=SC2086
    run "options $options" 2 --convert json $options
    err_has "$message"
done <<'EOF_OPTIONS'
--input yaml|--input takes json or xml, not 'yaml'
--input|option --input needs a value
--max-event-bytes 0|--max-event-bytes takes a count of bytes from 1 to 2147483647
--max-event-bytes 2G|--max-event-bytes takes a count of bytes from 1 to 2147483647
--max-event-bytes 10x|--max-event-bytes takes a count of bytes
--max-event-bytes=-1|--max-event-bytes takes a count of bytes
EOF_OPTIONS
feed '{"a":1}'
run "max-event-bytes 1K" 0 --convert json --max-event-bytes 1K
out_text $'{ "a": 1 }\n'

finish input
