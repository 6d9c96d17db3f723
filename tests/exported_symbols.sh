#!/usr/bin/env bash
# Fails when a shared library exports a symbol that exported_symbols.txt does
# not list for it, or lacks one that the list requires.
#   exported_symbols.sh LIST NM CXXFILT LIBRARY...
set -euo pipefail
list=$1 nm=$2 cxxfilt=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for library in "$@"; do
    # The section names the library without its version: libzemXML.so.1.0.0 is [libzemXML.so].
    name=$(basename "$library")
    name=${name%%.so*}.so
    # The library's entries, as anchored regular expressions: "*" is any text.
    awk -v section="[$name]" '
        /^\[/ { inside = ($0 == section); next }
        inside && $0 !~ /^(#|$)/ { print }' "$list" >"$work/entries"
    if [ ! -s "$work/entries" ]; then
        echo "$name: no entries in $list" >&2
        status=1
        continue
    fi
    to_regex() { sed -e 's/^? //' -e 's/[][\.^$+?(){}|]/\\&/g' -e 's/\*/.*/g'; }
    to_regex <"$work/entries" >"$work/patterns"

    "$nm" -D --defined-only "$library" | awk 'NF >= 3 { print $3 }' | "$cxxfilt" |
        sort -u >"$work/symbols"
    if grep -vxEf "$work/patterns" "$work/symbols" >"$work/unexpected"; then
        echo "$name exports what $(basename "$list") does not list:" >&2
        sed 's/^/    /' "$work/unexpected" >&2
        status=1
    fi
    while IFS= read -r entry; do
        case $entry in "? "*) continue ;; esac
        pattern=$(printf '%s\n' "$entry" | to_regex)
        grep -qxE "$pattern" "$work/symbols" || { echo "$name does not export $entry" >&2; status=1; }
    done <"$work/entries"
    echo "$name: $(wc -l <"$work/symbols") symbols checked"
done
exit $status
