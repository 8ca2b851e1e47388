#!/usr/bin/env bash
# Builds the Debian package and has lintian check it as Debian's archive would, pedantic tags
# included: any error or warning fails the test. What lintian says is shown either way.
#
# usage: lintian_test.sh build-directory
set -uo pipefail

build_directory=$1
# shellcheck source=package.sh
source "$(dirname "$0")/package.sh"
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
make_package "$build_directory" "$output" || exit 1

# lintian leaves files of its own in TMPDIR.
mkdir "$output/tmp"
TMPDIR=$output/tmp lintian --pedantic --display-info --fail-on error,warning "$package"
status=$?
echo "lintian exit status $status"
exit "$status"
