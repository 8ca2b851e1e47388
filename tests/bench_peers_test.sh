#!/usr/bin/env bash
# Holds the sed and mawk one-liners that the benchmark times beside the program
# (bench/peers.sh) to the program: each must write what cfgfilter writes for its job, on lines
# of comments, lists and groups, and on lines that open, or only nearly open, each directive of
# the program's table (asked of tests/print_text_format), so that a keyword added to the table
# alone leaves the peers doing less than the program they are timed against; for -f -p, over
# those lines and a second file, whose last line has no newline. The sed one-liner for -f -p is
# an approximation (bench/peers.sh says why), and is not held to the program.
#
# usage: bench_peers_test.sh source-directory cfgfilter print_text_format
set -uo pipefail

source_directory=$1
cfgfilter=$2
print_text_format=$3
peers=$source_directory/bench/peers.sh
# shellcheck source=fail.sh
source "$(dirname "$0")/fail.sh"
# shellcheck source=../bench/peers.sh
source "$peers"
export LC_ALL=C # as the benchmark runs them

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

keywords=$("$print_text_format" | awk -F '\t' '$1 == "directive" { print $2 }')
[[ -n $keywords ]] || { echo "FAIL: $print_text_format printed no directives"; exit 1; }
{
    printf '%s\n' 'plain line' '  indented # comment' '# whole line' 'a b  c' 'x ( y , z ) w' \
        'trailing   ' 'k,,, l ,' $'\ttab\t# c' $'db(primary,  replica)\tcache' \
        'web (front1, front2) backend'
    while read -r keyword; do
        printf '%s\n' "$keyword {x}" "$keyword"$'\t \t{y} # c' "$keyword{" "${keyword}x {" \
            " $keyword {" "$keyword" "$keyword # {z}" "$keyword {a b} c"
    done <<<"$keywords"
} >"$work/input"
printf 'second file\n  # with a comment\nand no newline at its end' >"$work/second"

# check JOB PEER COMMAND...: the peer's output on the inputs against the program's for the job.
inputs=("$work/input")
check() {
    local job=$1 peer=$2
    shift 2
    # shellcheck disable=SC2086 # the job is words
    "$cfgfilter" $job "${inputs[@]}" >"$work/expected" 2>/dev/null
    "$@" "${inputs[@]}" >"$work/actual"
    if ! cmp -s "$work/expected" "$work/actual"; then
        local line
        line=$(grep -n "^$peer=" "$peers" | cut -d: -f1)
        fail "bench/peers.sh:$line: $peer does not do what cfgfilter $job does:"$'\n'"$(
            diff -u --label "cfgfilter $job" --label "$peer" "$work/expected" "$work/actual" |
                sed "s/^/    /")"
    fi
}

check "-c" sed_strip sed -e "$sed_strip"
check "-c" awk_strip mawk "{ $awk_strip; print }"
check "-c -s -F" sed_screen sed -e "$sed_screen"
check "-c -s -F" awk_screen mawk "{ $awk_screen; print }"
check "-n hosts" sed_records sed -e "$sed_records"
check "-n hosts" awk_records mawk "{ $awk_records }"
inputs=("$work/input" "$work/second")
check "-f -p" awk_headers mawk "$awk_headers"

((failures == 0))
