#!/usr/bin/env bash
# Runs every command shown in the README's console blocks from the top of the source tree and
# compares what it writes with the output shown under it.
#
# usage: readme_examples_test.sh source-directory program-directory
set -uo pipefail

source_directory=$1
program_directory=$2

awk '/^```console$/ {inside = 1; next} /^```$/ {inside = 0} inside' "$source_directory/README.md" |
    bash "$(dirname "$0")/run_transcript.sh" "$source_directory" "$program_directory"
