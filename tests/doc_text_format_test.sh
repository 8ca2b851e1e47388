#!/usr/bin/env bash
# Holds the documents to the rules of the text as the program has them, asked of the program's
# own table and constant (tests/print_text_format): every list of directive keywords that the
# manual page, the README, the completions and the completion test name, the diagnostics of the
# rejected directives, and every statement of the line limit. Each place that does not follow
# is named by file and line (see doc_text_format.awk for what each check reads).
#
# usage: doc_text_format_test.sh source-directory print_text_format-program
set -uo pipefail

source_directory=$1
print_text_format=$2
# shellcheck source=fail.sh
source "$(dirname "$0")/fail.sh"

facts=$(mktemp)
trap 'rm -f "$facts"' EXIT
"$print_text_format" >"$facts" && grep -q '^line_limit' "$facts" || {
    echo "FAIL: $print_text_format printed no rules"
    exit 1
}

# check FILE MARKUP CHECKS...: the places to change are told in the order of their lines.
check() {
    local file=$1 markup=$2 told
    shift 2
    told=$(awk -v name="$file" -v markup="$markup" -v checks="$*" \
        -f "$(dirname "$0")/doc_text_format.awk" "$facts" "$source_directory/$file") ||
        failures=$((failures + 1))
    [[ -z $told ]] || sort -t : -k 3,3n -s <<<"$told"
}

check README.md markdown keywords diagnostics limit
check doc/cfgfilter.1 roff keywords diagnostics limit
check HACKING.md markdown limit
check completions/cfgfilter.bash plain keywords limit
check completions/_cfgfilter plain keywords limit
check tests/completion_test.sh plain keywords limit

((failures == 0))
