# Sourced by the shell tests: each failed check is counted and told, and the test ends with
# `((failures == 0))` so that any failure fails it.
failures=0

fail() {
    failures=$((failures + 1))
    echo "FAIL: $*"
}
