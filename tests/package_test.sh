#!/usr/bin/env bash
# Builds the Debian package with CPack and checks its control fields with dpkg-deb -I and its
# contents with dpkg-deb -c, then unpacks it and runs the packaged program.
#
# usage: package_test.sh build-directory static|shared
# The second argument says how the build links the program: statically, or against the shared
# C library.
set -uo pipefail

build_directory=$1
linkage=$2
# shellcheck source=fail.sh
source "$(dirname "$0")/fail.sh"
# shellcheck source=package.sh
source "$(dirname "$0")/package.sh"
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
make_package "$build_directory" "$output" || exit 1
grep -qi warning "$output/cpack.log" && fail $'cpack warns:\n'"$(cat "$output/cpack.log")"

field() {
    dpkg-deb -f "$package" "$1"
}

[[ $(field Package) == cfgfilter ]] || fail "Package: $(field Package)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) == "cfgfilter developers <cfgfilter@example.org>" ]] ||
    fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[[ $(head -n 1 <<<"$description") == *configuration\ text ]] ||
    fail "Description summary: $(head -n 1 <<<"$description")"
(($(wc -l <<<"$description") > 2)) || fail "no long description: $description"
dpkg-deb -I "$package" >/dev/null || fail "dpkg-deb -I cannot read the package"

expected_files=$(installed_files "$linkage" | sed 's|^|./usr/|')
listing=$(dpkg-deb -c "$package")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | LC_ALL=C sort)
[[ $files == "$expected_files" ]] ||
    fail $'package files differ:\n'"$(diff <(echo "$expected_files") <(echo "$files"))"
awk '$1 ~ /^-/ && $2 != "root/root" {bad = 1} END {exit bad}' <<<"$listing" ||
    fail "files not owned by root: $listing"
grep -q '^-rwxr-xr-x .* \./usr/bin/cfgfilter$' <<<"$listing" || fail "the program is not executable"

dpkg-deb -x "$package" "$output/root" || exit 1
grep -q 'Permission to use, copy, modify, and distribute' "$output/root/usr/share/doc/cfgfilter/copyright" ||
    fail "the copyright file holds no ISC licence"
program_headers=$(readelf -lW "$output/root/usr/bin/cfgfilter") || fail "readelf cannot read the program"
# The label names the processor that the program is built for, which a cross build does not run.
elf_header=$(readelf -hW "$output/root/usr/bin/cfgfilter")
case $(awk '$1 == "Class:" {class = $2} $1 == "Machine:" {$1 = ""; machine = $0}
            END {print class machine}' <<<"$elf_header") in
"ELF64 Advanced Micro Devices X86-64") architecture=amd64 ;;
"ELF32 Intel 80386") architecture=i386 ;;
"ELF64 AArch64") architecture=arm64 ;;
"ELF64 IBM S/390") architecture=s390x ;;
*) architecture="unknown: $elf_header" ;;
esac
[[ $(field Architecture) == "$architecture" ]] ||
    fail "Architecture: $(field Architecture), for a program of $architecture"
[[ ${package##*/} == "cfgfilter_$(field Version)_$architecture.deb" ]] ||
    fail "the package file is named ${package##*/}"
grep -q ' \.comment$' <(readelf -SW "$output/root/usr/bin/cfgfilter") &&
    fail "the packaged program keeps its .comment section"
# dpkg-shlibdeps finds the libraries the program loads: the C library, with a version bound
# (qualified by the architecture in a cross build), but not the C++ runtime nor the compiler's
# support library, which are linked in; a sanitized build depends on its runtimes too. A static
# program depends on nothing.
if [[ $linkage == static ]]; then
    [[ -z $(field Depends) ]] || fail "a static program depends on: $(field Depends)"
else
    depends_pattern="(^|, )libc6(:$architecture)? \(>= [0-9.]+\)(,|$)"
    [[ $(field Depends) =~ $depends_pattern && $(field Depends) != *libstdc++* &&
        $(field Depends) != *libgcc* ]] || fail "Depends: $(field Depends)"
fi
for page in usr/share/man/man1/cfgfilter.1 usr/share/doc/cfgfilter/changelog; do
    [[ $(od -An -tx1 -N10 "$output/root/$page.gz" | tr -d ' ') == 1f8b0800000000000203 ]] ||
        fail "$page.gz is not compressed by gzip -9n: $(od -An -tx1 -N10 "$output/root/$page.gz")"
done

if [[ $linkage == static ]]; then
    grep -q 'program interpreter' <<<"$program_headers" && fail "the packaged program is not static"
    grep -q ' DYN ' <<<"$program_headers" || fail "the packaged program is not position-independent"
fi
record=$(printf 'alpha beta  # core\n' | "$output/root/usr/bin/cfgfilter" -n hosts -)
[[ $record == 'hosts {alpha,beta#}' ]] || fail "the packaged program wrote: $record"

((failures == 0))
