#!/usr/bin/env bash
# Installs the build and removes it again with the uninstall target, and compares the tree with
# the one before, entry by entry and file contents included.
#
# prefix: into a prefix that already holds other files in the directories the program shares:
#   the uninstall names and removes each installed file and the program's own directory, and
#   leaves the shared directories, even those the install made; run again, it has nothing to do.
#   Then a file of the install already gone, and one of the user's in the program's own
#   directory: the first is named and passed over, the second stays with its directory. Then a
#   file that cannot be removed, a directory of the user's having taken its place: the uninstall
#   fails, names it, and once the file is back can be run again.
# staged: under a relative DESTDIR, with a package built in between: an uninstall without that
#   DESTDIR is refused and removes nothing, one with it leaves nothing of the program in the
#   stage.
#
# usage: uninstall_test.sh prefix|staged build-directory static|shared install-record
# The third argument says how the build links the program; the last is the build's record of its
# last install, which the test puts back as it found it.
set -uo pipefail

mode=$1
build_directory=$2
linkage=$3
install_record=$4
# shellcheck source=fail.sh
source "$(dirname "$0")/fail.sh"
# shellcheck source=package.sh
source "$(dirname "$0")/package.sh"
work=$(mktemp -d)
keep_install_record "$install_record"
trap 'rm -rf "$work"; restore_install_record' EXIT
own_directory=share/doc/cfgfilter

# The tree under a directory, an entry a line in sorted order: its path, its type and, for a
# file, the checksum of its contents.
tree_of() {
    (
        cd "$1" || exit 1
        find . -mindepth 1 ! -type f -printf '%p %y\n'
        find . -type f -exec sha256sum {} + | awk '{print $2, "f", $1}'
    ) | LC_ALL=C sort
}

# The paths of a tree's entries of one type (f or d), from tree_of.
paths_of() {
    awk -v type="$2" '$2 == type {print $1}' <<<"$1"
}

# The paths that an uninstall's output says it removed, or passed over as gone, in sorted order.
said() {
    sed -n "s|^-- $2: ||p" <<<"$1" | LC_ALL=C sort
}

# Each path the program installs, under a root, in sorted order.
installed_under() {
    installed_files "$linkage" | sed "s|^|$1/|" | LC_ALL=C sort
}

# What an uninstall removes of an install under a root: each file and the program's own directory.
removed_under() {
    { installed_under "$1"; echo "$1/$own_directory"; } | LC_ALL=C sort
}

uninstall() {
    cmake --build "$build_directory" --target uninstall 2>&1
}

# Puts a directory that holds a file in the place of an installed file, which the uninstall, as it
# removes files alone, must leave, for root as for any user; unpin puts the file back.
pin() {
    mv "$1" "$work/pinned" && mkdir "$1" && echo 'not installed' >"$1/entry"
}

unpin() {
    rm -r "$1" && mv "$work/pinned" "$1"
}

# A prefix that already holds files of others in the directories that the program shares.
make_prefix() {
    prefix=$work/prefix
    mkdir -p "$prefix/bin" "$prefix/share/man/man1"
    echo 'echo other' >"$prefix/bin/other"
    echo '.Dd other' | gzip -9n >"$prefix/share/man/man1/other.1.gz"
}

install_into_prefix() {
    cmake --install "$build_directory" --prefix "$prefix" >/dev/null
}

# Install and uninstall: each file and the program's own directory go, the shared directories
# that the install made stay. Leaves the tree in `after`.
uninstall_whole_install() {
    local before installed output expected_files expected
    before=$(tree_of "$prefix")
    install_into_prefix || return 1
    installed=$(tree_of "$prefix")
    expected_files=$(installed_under . | cat - <(paths_of "$before" f) | LC_ALL=C sort)
    [[ $(paths_of "$installed" f) == "$expected_files" ]] ||
        fail $'the install wrote other files:\n'"$(diff <(echo "$expected_files") <(paths_of "$installed" f))"

    output=$(uninstall) || fail $'the uninstall failed:\n'"$output"
    [[ $(said "$output" Removing) == "$(removed_under "$prefix")" ]] ||
        fail $'the uninstall named other removals:\n'"$output"
    expected=$({
        echo "$before"
        comm -13 <(paths_of "$before" d) <(paths_of "$installed" d) | grep -vx "./$own_directory" |
            sed 's/$/ d/'
    } | LC_ALL=C sort)
    after=$(tree_of "$prefix")
    [[ $after == "$expected" ]] ||
        fail $'the uninstall left another tree:\n'"$(diff <(echo "$expected") <(echo "$after"))"

    output=$(uninstall) || fail $'a second uninstall failed:\n'"$output"
    grep -q '^-- Nothing to uninstall' <<<"$output" || fail $'a second uninstall said:\n'"$output"
    [[ $(tree_of "$prefix") == "$after" ]] || fail "a second uninstall changed the tree"
}

# A file of the install already gone, and one of the user's in the program's own directory.
uninstall_changed_install() {
    local output expected
    install_into_prefix || return 1
    rm "$prefix/bin/cfgfilter"
    echo 'my notes' >"$prefix/$own_directory/notes"
    output=$(uninstall) || fail $'the uninstall failed on a file already gone:\n'"$output"
    [[ $(said "$output" 'Already gone') == "$prefix/bin/cfgfilter" ]] ||
        fail $'the uninstall did not name the file already gone:\n'"$output"
    grep -qx -- "-- Keeping a directory that holds other files: $prefix/$own_directory" <<<"$output" ||
        fail $'the uninstall did not say why it kept its directory:\n'"$output"
    expected=$(printf '%s\n' "$after" "./$own_directory d" \
        "./$own_directory/notes f $(sha256sum <"$prefix/$own_directory/notes" | cut -d' ' -f1)" |
        LC_ALL=C sort)
    [[ $(tree_of "$prefix") == "$expected" ]] ||
        fail $'the uninstall took a file it did not install:\n'"$(diff <(echo "$expected") <(tree_of "$prefix"))"
}

# A file that cannot be removed fails the uninstall, which can then be run again.
uninstall_stuck_file() {
    local output stuck=$prefix/share/bash-completion/completions/cfgfilter
    install_into_prefix && pin "$stuck" || return 1
    output=$(uninstall) && fail $'the uninstall passed without removing a file:\n'"$output"
    [[ $(said "$output" 'Could not remove') == "$stuck" ]] ||
        fail $'the uninstall did not name the file left:\n'"$output"
    [[ -f $stuck/entry ]] || fail "the uninstall removed the directory in the place of $stuck"
    unpin "$stuck" || return 1
    output=$(uninstall) || fail $'the uninstall run again failed:\n'"$output"
    [[ $(said "$output" Removing) == "$stuck" ]] ||
        fail $'the uninstall run again removed other files:\n'"$output"
}

prefix_case() {
    make_prefix
    uninstall_whole_install && uninstall_changed_install && uninstall_stuck_file
}

staged_case() {
    local stage=stage output staged
    cd "$work" || return 1
    DESTDIR=$stage cmake --install "$build_directory" --prefix /usr >/dev/null || return 1
    staged=$(tree_of "$stage")
    # cpack installs the build into a stage of its own, and rewrites install_manifest.txt.
    mkdir package
    (cd "$build_directory" && cpack -G TGZ -B "$work/package") >package/cpack.log 2>&1 ||
        fail $'cpack failed:\n'"$(cat package/cpack.log)"

    output=$(uninstall) && fail $'an uninstall without the DESTDIR of the install ran:\n'"$output"
    grep -q "made with DESTDIR=$stage, and the uninstall was given no DESTDIR" <<<"$output" ||
        fail $'an uninstall without the DESTDIR of the install said:\n'"$output"
    [[ -z $(said "$output" Removing) && $(tree_of "$stage") == "$staged" ]] ||
        fail $'an uninstall without the DESTDIR of the install removed files:\n'"$output"

    output=$(DESTDIR=$stage uninstall) || fail $'the uninstall failed:\n'"$output"
    [[ $(said "$output" Removing) == "$(removed_under "$work/$stage/usr")" ]] ||
        fail $'the uninstall named other removals:\n'"$output"
    local left
    left=$(find "$stage" ! -type d)
    [[ -z $left && ! -e $stage/usr/$own_directory ]] ||
        fail $'the uninstall left in the stage:\n'"$left"
}

"${mode}_case" || fail "the $mode case could not run"
((failures == 0))
