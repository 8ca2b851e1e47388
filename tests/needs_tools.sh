#!/usr/bin/env bash
# Runs a test that needs tools the machine may lack. Each tool is named with the Debian package
# that brings it; when one is missing, the test is skipped (exit status 77, which CTest counts
# as skipped) with a line that says what to install, or fails when the tools are required.
#
# usage: needs_tools.sh required|optional tool:package ... -- command [argument ...]
set -uo pipefail

mode=$1
shift
missing=()
while [[ $# -gt 0 && $1 != -- ]]; do
    command -v "${1%%:*}" >/dev/null || missing+=("$1")
    shift
done
shift

if ((${#missing[@]} > 0)); then
    for tool in "${missing[@]}"; do
        reason="${tool%%:*} is not installed (apt-get install ${tool#*:})"
        if [[ $mode == required ]]; then
            echo "FAIL: $reason, and the tools are required"
        else
            echo "SKIP: $reason"
        fi
    done
    [[ $mode == required ]] && exit 1
    exit 77
fi
exec "$@"
