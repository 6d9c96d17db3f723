#!/usr/bin/env bash
# olvane-host --help and docs/olvane-host.md agree: every option and default
# of the help text is in the manual, and every option the manual names is in
# the help text.   host_manual_test.sh HOST MANUAL
set -euo pipefail
host=$1
manual=$2
help=$("$host" --help)
failures=0

options() { grep -oE '(^|[^[:alnum:]-])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }

while IFS= read -r option; do
    grep -qF -- "$option" "$manual" || { echo "the manual lacks $option" >&2; failures=$((failures + 1)); }
done < <(echo "$help" | options)
while IFS= read -r default; do
    grep -qF -- "$default" "$manual" || { echo "the manual lacks the default $default" >&2; failures=$((failures + 1)); }
done < <(echo "$help" | grep -oE '\(default: [^)]*\)' | sed 's/(default: \(.*\))/\1/')
while IFS= read -r option; do
    grep -qF -- "$option" <<<"$help" || { echo "--help does not know $option" >&2; failures=$((failures + 1)); }
done < <(options <"$manual")

[ "$failures" -eq 0 ] || exit 1
echo "olvane-host --help and the manual agree"
