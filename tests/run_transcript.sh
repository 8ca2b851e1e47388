#!/usr/bin/env bash
# Replays a shell transcript read from standard input: each line "$ command" is run with bash
# in the working directory, with the program's directory first on PATH, and what it writes to
# standard output and standard error together must be exactly the lines that follow it, up to
# the next "$ " line. Documentation examples are checked this way, so they cannot drift from
# what the program does.
#
# usage: run_transcript.sh working-directory program-directory < transcript
set -uo pipefail

working_directory=$1
program_directory=$(cd "$2" && pwd) || exit 1

examples=0
failures=0
command=
expected=

check_example() {
    [[ -n $command ]] || return 0
    examples=$((examples + 1))
    local actual
    # The trailing "." keeps the final newlines that command substitution would drop.
    actual=$(cd "$working_directory" && PATH="$program_directory:$PATH" bash -c "$command" 2>&1
             echo .)
    actual=${actual%.}
    if [[ $actual != "$expected" ]]; then
        failures=$((failures + 1))
        echo "FAIL: \$ $command"
        diff <(printf '%s' "$expected") <(printf '%s' "$actual") | sed 's/^/    /'
    fi
}

while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
        check_example
        command=${line#'$ '}
        expected=
    else
        expected+=$line$'\n'
    fi
done
check_example

if ((examples == 0)); then
    echo "FAIL: the transcript holds no example"
    exit 1
fi
echo "$examples examples run, $failures failed"
((failures == 0))
