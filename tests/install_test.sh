#!/usr/bin/env bash
# Installs the build into a staging directory through DESTDIR and checks what lands there: the
# files and their places, the installed program at work on an example, the installed manual
# page as man renders it, and the installed bash completion.
#
# usage: install_test.sh source-directory build-directory static|shared install-record
# The third argument says how the build links the program; the last is the build's record of its
# last install, which the test puts back as it found it.
set -uo pipefail

source_directory=$1
build_directory=$2
linkage=$3
tests_directory=$(dirname "$0")
# shellcheck source=fail.sh
source "$(dirname "$0")/fail.sh"
# shellcheck source=package.sh
source "$(dirname "$0")/package.sh"
stage=$(mktemp -d)
keep_install_record "$4"
trap 'rm -rf "$stage"; restore_install_record' EXIT
DESTDIR=$stage cmake --install "$build_directory" --prefix /usr >/dev/null || exit 1

expected_files=$(installed_files "$linkage" | sed 's|^|usr/|')
actual_files=$(cd "$stage" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[[ $actual_files == "$expected_files" ]] ||
    fail $'installed files differ:\n'"$(diff <(echo "$expected_files") <(echo "$actual_files"))"

for pair in doc/cfgfilter.1:usr/share/man/man1/cfgfilter.1.gz \
    packaging/changelog:usr/share/doc/cfgfilter/changelog.gz \
    completions/cfgfilter.bash:usr/share/bash-completion/completions/cfgfilter \
    completions/_cfgfilter:usr/share/zsh/site-functions/_cfgfilter \
    LICENSE:usr/share/doc/cfgfilter/copyright; do
    installed=$stage/${pair#*:}
    if [[ $installed == *.gz ]]; then
        cmp -s "$source_directory/${pair%%:*}" <(gzip -dc "$installed")
    else
        cmp -s "$source_directory/${pair%%:*}" "$installed"
    fi || fail "${pair#*:} is not ${pair%%:*}"
done

expected_records='hosts {alpha,beta,gamma#}
hosts {delta,epsilon,zeta}
hosts {web(front1,front2),backend}
hosts {db(primary,replica),cache}'
records=$("$stage/usr/bin/cfgfilter" -F -n hosts "$source_directory/examples/hosts.conf")
[[ $records == "$expected_records" ]] || fail $'the installed program wrote:\n'"$records"

# A locale that always exists, so that man has nothing to say but what it finds in the page.
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$stage/usr/share/man/man1/cfgfilter.1.gz" 2>"$stage/man.err" |
    col -b)
[[ -s $stage/man.err ]] && fail $'man warns:\n'"$(cat "$stage/man.err")"
for heading in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES DIAGNOSTICS; do
    grep -qx "$heading" <<<"$page" || fail "the rendered page has no $heading section"
done
grep -q 'cfgfilter .* strip, screen and normalise' <<<"$page" || fail "the rendered page has no name line"

bash "$tests_directory/completion_test.sh" \
    "$stage/usr/share/bash-completion/completions/cfgfilter" || fail "the installed bash completion"

((failures == 0))
