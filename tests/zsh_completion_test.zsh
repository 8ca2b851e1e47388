#!/usr/bin/env zsh
# Checks the zsh completion of cfgfilter in a real interactive zsh on a pseudo-terminal: a
# command line is typed with a tab after it, and the listing or the completed line that zsh
# draws is compared with what is expected.
#
# usage: zsh_completion_test.zsh directory-holding-_cfgfilter
emulate -L zsh
setopt extended_glob
zmodload zsh/zpty || exit 1

function_directory=${1:A}
fixture=$(mktemp -d) || exit 1
trap 'zpty -d shell 2>/dev/null; rm -rf $fixture' EXIT
cd $fixture || exit 1
mkdir conf.d
touch conf.txt

# Reads what the shell draws until the marker appears, with the terminal's escape sequences
# and carriage returns taken out.
read_until() {
    local marker=$1 chunk=
    zpty -r shell chunk "*$marker*" || return 1
    REPLY=${${chunk//$'\e'\[[0-9;?]#[A-Za-z]/}//$'\r'/}
}

zpty -b shell 'zsh -f -i' || exit 1
zpty -w shell "PS1='%% '; bindkey -e; fpath=($function_directory \$fpath); autoload -Uz compinit; \
compinit -u -D; zstyle ':completion:*' format '==%d=='; zstyle ':completion:*' menu no; \
zstyle ':completion:*' list-prompt ''; LISTMAX=0; unsetopt list_ambiguous; print READY\$((1))"
read_until READY1 || exit 1

failures=0
step=1

# Types the line and a tab, then erases the line; REPLY holds what the shell drew.
complete_line() {
    step=$((step + 1))
    zpty -w -n shell "$1"$'\t'
    zpty -w -n shell $'\C-u' # kill-whole-line: a ^C would flush what is typed ahead
    zpty -w shell "print DONE\$(($step))"
    read_until DONE$step
}

expect() {
    local what=$1 pattern=$2
    if [[ $REPLY != $~pattern ]]; then
        failures=$((failures + 1))
        print -r -- "FAIL: $what"
        print -r -- "$REPLY" | sed 's/^/    /'
    fi
}

newline=$'\n'
complete_line 'cfgfilter -'
for letter in c d F f n p s; do
    expect "option -$letter listed with its meaning" "*$newline-$letter  -- [a-z]*"
done
expect "only the seven options listed" "^*$newline-[^cdFfnps]  -- *"

complete_line 'cfgfilter -d '
expect "a directory for -d" "*cfgfilter -d conf.d/*"
expect "no file for -d" "^*conf.txt*"

complete_line 'cfgfilter -c conf'
expect "files and directories for operands" "*==input file==${newline}conf.d/ #conf.txt*"

complete_line 'cfgfilter -n '
expect "a record name asked for after -n" "*==record name==*"
expect "no file after -n" "^*conf.txt*"

zpty -w shell 'exit'
((failures == 0))
