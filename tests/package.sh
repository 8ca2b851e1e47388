# Sourced by the install and package tests. make_package BUILD_DIRECTORY OUTPUT_DIRECTORY builds the Debian
# package of the build with CPack into the output directory and sets `package` to its path.
make_package() {
    local build_directory=$1 output=$2
    (cd "$build_directory" && cpack -G DEB -B "$output" >"$output/cpack.log" 2>&1) || {
        cat "$output/cpack.log"
        return 1
    }
    local packages=("$output"/cfgfilter_*.deb)
    [[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || {
        echo "FAIL: no single cfgfilter package in: $(ls "$output")"
        return 1
    }
    package=${packages[0]}
}

# installed_files static|shared prints the files that the install rules lay out, relative to the
# prefix /usr, in sorted order; the static program comes with lintian's note about it.
installed_files() {
    echo 'bin/cfgfilter
share/bash-completion/completions/cfgfilter
share/doc/cfgfilter/changelog.gz
share/doc/cfgfilter/copyright'
    [[ $1 == static ]] && echo share/lintian/overrides/cfgfilter
    echo 'share/man/man1/cfgfilter.1.gz
share/zsh/site-functions/_cfgfilter'
}

# Every install from the build tree but cpack's writes the tree's record of its last install,
# by which the uninstall target removes it. So that a user's uninstall still removes the user's
# install and not a test's, a test that installs puts the record back as it was, or removes it
# if there was none, when it ends:
#   keep_install_record RECORD; trap 'restore_install_record; …' EXIT
keep_install_record() {
    record=$1
    saved_record=
    if [[ -f $record ]]; then
        saved_record=$(mktemp) && cp "$record" "$saved_record"
    fi
}

restore_install_record() {
    if [[ -n $saved_record ]]; then
        mv "$saved_record" "$record"
    else
        rm -f "$record"
    fi
}
