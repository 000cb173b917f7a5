#!/usr/bin/env bash
# Translates every example of examples/ with the options the README gives for it, and compares
# the to-file with the one stored beside it, byte for byte.
#
# usage: examples_test.sh PATH-TO-RK PATH-TO-EXAMPLES
set -u
RK=$(readlink -f "$1")
EXAMPLES=$(readlink -f "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

# check NAME [OPTION...]
check() {
    local name=$1
    shift
    if ! (cd "$WORK" && "$RK" "$@" "$EXAMPLES/$name.txt" "$name.csv" "$EXAMPLES/$name.ins" \
        >"$name.log"); then
        echo "FAIL: $name: rk did not complete"
        cat "$WORK/$name.log"
        failures=$((failures + 1))
    elif ! cmp "$WORK/$name.csv" "$EXAMPLES/$name.csv"; then
        echo "FAIL: $name: the to-file differs from examples/$name.csv"
        diff <(od -c "$WORK/$name.csv") <(od -c "$EXAMPLES/$name.csv") | head -20
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

check ledger
check customers -tq
check stock -ctq

exit $((failures > 0))
