#!/usr/bin/env bash
# Checks the bash completion of cfgfilter with bash itself: the completion file is sourced, the
# command line is set up in COMP_WORDS and COMP_CWORD as bash does it, the completion function
# is called, and what it leaves in COMPREPLY is compared with what is expected.
#
# usage: completion_test.sh bash-completion-file
set -uo pipefail

completion_file=$1
# shellcheck source=/dev/null
source "$completion_file" || exit 1

# shellcheck source=fail.sh
source "$(dirname "$0")/fail.sh"

registration=$(complete -p cfgfilter 2>&1)
[[ $registration == "complete -F _cfgfilter cfgfilter" ]] ||
    fail "the completion is not registered for cfgfilter: $registration"

fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
cd "$fixture" || exit 1
mkdir conf.d
touch conf.txt -- -list

all_options='-F  blank out lines that open a file directive
-c  strip comments and trailing blanks
-d  directory joined to relative files in header records (with -f)
-f  write a "file {name}" header before each input
-n  write each non-empty line as the record "name {list}"
-p  write a "private {}" trailer after each input
-s  reject lines that open a delete or adjust directive'

# The command line is given as bash words, the word being completed last; the expected
# candidates one a line, in sorted order.
check() {
    local words=$1 expected=$2
    eval "COMP_WORDS=($words)"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _cfgfilter
    local actual
    actual=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
    [[ ${#COMPREPLY[@]} -eq 0 ]] && actual=
    [[ $actual == "$expected" ]] ||
        fail "$words"$'\n'"  expected: ${expected//$'\n'/ | }"$'\n'"  actual:   ${actual//$'\n'/ | }"
}

check "cfgfilter -" "$all_options"
check "cfgfilter ''" $'-list\nconf.d\nconf.txt'
check "cfgfilter -F" "-F"
check "cfgfilter -f" "-f"
check "cfgfilter -x" ""
check "cfgfilter conf.txt -s" "-s"
check "cfgfilter con" $'conf.d\nconf.txt'
check "cfgfilter -d con" "conf.d"
check "cfgfilter -f -d ''" "conf.d"
check "cfgfilter -fd ''" "conf.d"
check "cfgfilter -cFpsfd con" "conf.d"
check "cfgfilter -fn ''" ""
check "cfgfilter -nd ''" $'-list\nconf.d\nconf.txt'
check "cfgfilter -dn ''" $'-list\nconf.d\nconf.txt'
check "cfgfilter -n ''" ""
check "cfgfilter -n hosts -" "$all_options"
check "cfgfilter -c -- -" "-list"

((failures == 0))
