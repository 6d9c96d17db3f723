#!/usr/bin/env bash
# Runs the shell sessions of the docs, the ```console check blocks: each "$ "
# line is run by bash from the top of the source tree, with olvane-host on the
# PATH, and its output (standard output and error together) must be the lines
# that follow it.   sessions_test.sh HOST_DIR SOURCE_DIR
set -euo pipefail
host_dir=$1
src=$2
cd "$src"
export PATH=$host_dir:$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checked=0

# check FILE LINE: runs the command in $work/cmd and compares with $work/expected.
check() {
    bash "$work/cmd" >"$work/got" 2>&1 || true
    if ! diff -u "$work/expected" "$work/got" >"$work/diff"; then
        echo "FAIL $1:$2: $(head -1 "$work/cmd")" >&2
        cat "$work/diff" >&2
        failures=$((failures + 1))
    fi
    checked=$((checked + 1))
}

for file in README.md docs/*.md; do
    inside=0 pending=0 number=0
    while IFS= read -r line || [ -n "$line" ]; do
        number=$((number + 1))
        if [ $inside -eq 0 ]; then
            [ "$line" = '```console check' ] && inside=1
            continue
        fi
        if [ "$line" = '```' ] || [ "${line#\$ }" != "$line" ]; then
            [ $pending -eq 1 ] && check "$file" "$at"
            pending=0
            if [ "$line" = '```' ]; then
                inside=0
                continue
            fi
            printf '%s\n' "${line#\$ }" >"$work/cmd"
            : >"$work/expected"
            pending=1 at=$number
            continue
        fi
        printf '%s\n' "$line" >>"$work/expected"
    done <"$file"
done

[ "$failures" -eq 0 ] || { echo "$failures of $checked commands differ" >&2; exit 1; }
echo "$checked commands show what they print"
