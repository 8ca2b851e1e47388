# bash completion for cfgfilter.
#
# It needs nothing but bash itself: the helpers of the bash-completion package are not used, so
# the file works when sourced on its own as well as when bash-completion loads it.

# The option letters, each with what it does, as they are listed when several match.
_cfgfilter_options=(
    '-c  strip comments and trailing blanks'
    '-d  directory joined to relative files in header records (with -f)'
    '-F  blank out lines that open a file directive'
    '-f  write a "file {name}" header before each input'
    '-n  write each non-empty line as the record "name {list}"'
    '-p  write a "private {}" trailer after each input'
    '-s  reject lines that open a delete or adjust directive'
)

# Offers the options that begin with the word; a lone match is offered bare, so that it is
# inserted without its description.
_cfgfilter_offer_options()
{
    local word=$1 option
    for option in "${_cfgfilter_options[@]}"; do
        [[ ${option%% *} == "$word"* ]] && COMPREPLY+=("$option")
    done
    if ((${#COMPREPLY[@]} == 1)); then
        COMPREPLY=("${COMPREPLY[0]%% *}")
    fi
}

# Offers names from the file system: directories only when the first argument is -d.
_cfgfilter_offer_paths()
{
    local kind=$1 word=$2 name
    # Outside a completion, compopt fails; the names are offered all the same.
    compopt -o filenames 2>/dev/null
    while IFS= read -r name; do
        COMPREPLY+=("$name")
    done < <(compgen "$kind" -- "$word")
}

_cfgfilter()
{
    local word=${COMP_WORDS[COMP_CWORD]}
    local previous=
    ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        # After "--" every word is a file, even one that begins with "-".
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _cfgfilter_offer_paths -f "$word"
            return 0
        fi
    done

    # The word before may group flags that take no argument in front of the one that takes this
    # word: -fd is -f, then -d with this word as its directory.
    if [[ $previous =~ ^-[cFfps]*d$ ]]; then
        _cfgfilter_offer_paths -d "$word"
        return 0
    fi
    if [[ $previous =~ ^-[cFfps]*n$ ]]; then
        return 0 # a record name is free text
    fi

    if [[ $word == -* ]]; then
        _cfgfilter_offer_options "$word"
    else
        _cfgfilter_offer_paths -f "$word"
    fi
    return 0
}

complete -F _cfgfilter cfgfilter
