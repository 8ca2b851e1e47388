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

# A staged install, and CPack's, rewrites the build tree's install_manifest.txt with the paths
# under the stage's prefix, such as /usr/bin/cfgfilter. Removing an install by that list would
# then remove the files of the system's package instead of the user's install, so the list is put
# back as it was, or removed if there was none, when the test ends:
#   keep_install_manifest BUILD_DIRECTORY; trap 'restore_install_manifest; …' EXIT
keep_install_manifest() {
    manifest=$1/install_manifest.txt
    saved_manifest=
    if [[ -f $manifest ]]; then
        saved_manifest=$(mktemp) && cp "$manifest" "$saved_manifest"
    fi
}

restore_install_manifest() {
    if [[ -n $saved_manifest ]]; then
        mv "$saved_manifest" "$manifest"
    else
        rm -f "$manifest"
    fi
}
