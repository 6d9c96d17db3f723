# The checks that the host tests share, sourced by each with the test's own
# arguments: HOST (the program) and SOURCE_DIR. Each test has a folder of
# its own, $work. Messages are compared by what does not depend on where
# the tree is: Lua shortens a long script path in its own error text.
set -u
host=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$src/tests/host
examples=$src/examples
failures=0
input=

fail() {
    echo "FAIL [$name]: $*" >&2
    failures=$((failures + 1))
}

# feed LINES...: the standard input of the next run, one argument a line.
feed() {
    printf '%s\n' "$@" >"$work/in"
    input=$work/in
}

# feed_text TEXT: the standard input of the next run, printf's escapes in TEXT.
feed_text() {
    # shellcheck disable=SC2059
    printf "$1" >"$work/in"
    input=$work/in
}

status_is() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }

# run NAME EXIT ARGS...: runs the host on the fed input (or /dev/null), keeps
# out, err and status.
run() {
    name=$1
    local expected=$2
    shift 2
    "$host" "$@" <"${input:-/dev/null}" >"$work/out" 2>"$work/err"
    status=$?
    input=
    status_is "$expected"
}

out_has() { grep -qF -- "$1" "$work/out" || fail "stdout lacks: $1"; }
out_lacks() { ! grep -qF -- "$1" "$work/out" || fail "stdout has: $1"; }
err_has() { grep -qF -- "$1" "$work/err" || fail "stderr lacks: $1"; }
err_matches() { grep -qE -- "$1" "$work/err" || fail "stderr does not match: $1"; }
out_is() { diff -u "$1" "$work/out" >&2 || fail "stdout differs from $1"; }
out_text() { diff -u <(printf '%s' "$1") "$work/out" >&2 || fail "stdout differs"; }
err_is() { diff -u <(printf '%s\n' "$1") "$work/err" >&2 || fail "stderr differs"; }
err_text() { diff -u <(printf '%s' "$1") "$work/err" >&2 || fail "stderr differs"; }
# messages_are TEXT: the host's own lines on standard error, without the
# traceback lines that follow a script error.
messages_are() {
    diff -u <(printf '%s\n' "$1") <(grep '^olvane-host:' "$work/err") >&2 || fail "messages differ"
}
err_lines() {
    local n
    n=$(wc -l <"$work/err")
    [ "$n" -eq "$1" ] || fail "stderr has $n lines, expected $1"
}

# finish WHAT: the closing line, and the exit status.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all $1 checks passed"
}
