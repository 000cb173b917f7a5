#!/usr/bin/env bash
# Translates every example of examples/ with the options the README gives for it, and compares
# the to-file with the one stored beside it, byte for byte. The examples of real exports (a
# code page, decimals, record types) are standard CSV: Python's csv module, in strict mode,
# loads each of them too, every row with as many fields as the title line.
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
    check_as "$1" "$1" "${@:2}"
}

# check_as NAME FROM [OPTION...]: FROM.txt translated by NAME.ins into NAME.csv
check_as() {
    local name=$1
    local from=$2
    shift 2
    if ! (cd "$WORK" && "$RK" "$@" "$EXAMPLES/$from.txt" "$name.csv" "$EXAMPLES/$name.ins" \
        >"$name.log" 2>"$name.err"); then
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

# loads NAME: the to-file read by Python's csv in strict mode, with ROWS rows after the title
loads() {
    if ! command -v python3 >/dev/null 2>&1; then
        echo "skip: $1: python3 is not installed"
        return
    fi
    if ! python3 - "$WORK/$1.csv" "$2" <<'PY'; then
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    try:
        rows = list(csv.reader(f, strict=True))
    except (csv.Error, UnicodeDecodeError) as e:
        sys.exit(f"not standard CSV: {e}")
if len(rows) != int(sys.argv[2]) + 1:
    sys.exit(f"{len(rows) - 1} rows, not {sys.argv[2]}")
for row in rows[1:]:
    if len(row) != len(rows[0]):
        sys.exit(f"a row of {len(row)} fields under a title of {len(rows[0])}: {row}")
PY
        echo "FAIL: $1: Python's csv does not load it"
        failures=$((failures + 1))
    fi
}

check ledger
check customers -tq
check stock -ctq
check kunden -ctq --encoding=CP850 --decimal-comma
loads kunden 5
check payroll -ctq --skip=2
loads payroll 4
# One file, three record types: a run for each, with its own layout.
check_as bank-header bank -ctq --select=1:H
loads bank-header 1
check_as bank-detail bank -ctq --select=1:D
loads bank-detail 3
check_as bank-trailer bank -ctq --select=1:T
loads bank-trailer 1

exit $((failures > 0))
