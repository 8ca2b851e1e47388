#!/usr/bin/env bash
# Checks the manual page against the program: its SYNOPSIS must be the usage message with the
# unlisted -F added, and every command of its EXAMPLES must write what the page shows, run in a
# directory that holds the example files.
#
# usage: manual_test.sh source-directory program
set -uo pipefail

source_directory=$1
program=$2
page=$source_directory/doc/cfgfilter.1
# shellcheck source=fail.sh
source "$(dirname "$0")/fail.sh"

usage=$( (exec -a cfgfilter "$program") 2>&1)
usage=${usage#usage: }
expected_synopsis="${usage% file ...} [-F] file ..."
synopsis=$(MANWIDTH=200 mandoc -Tascii "$page" | col -b | awk '/^SYNOPSIS/ {getline; print; exit}')
synopsis=${synopsis#"${synopsis%%[! ]*}"}
if [[ $synopsis != "$expected_synopsis" ]]; then
    fail $'SYNOPSIS\n'"  expected: $expected_synopsis"$'\n'"  actual:   $synopsis"
fi

examples=$(mktemp -d)
trap 'rm -rf "$examples"' EXIT
cp "$source_directory"/examples/*.conf "$source_directory"/examples/farm/*.conf "$examples"
# The literal displays of EXAMPLES, with the roff escape for a backslash undone.
awk '/^\.Sh / {in_examples = ($2 == "EXAMPLES")}
     in_examples && /^\.Bd -literal/ {in_display = 1; next}
     /^\.Ed/ {in_display = 0}
     in_display' "$page" | sed 's/\\e/\\/g' |
    bash "$(dirname "$0")/run_transcript.sh" "$examples" "$(dirname "$program")" ||
    fail "EXAMPLES"

((failures == 0))
