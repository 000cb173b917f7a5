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

# check_layout NAME LAYOUT [OPTION...]: NAME.txt translated by the layout named LAYOUT (a
# description read through the import: copybook:FILE) into NAME.csv; rk says nothing on
# standard error
check_layout() {
    local name=$1
    local layout=$2
    shift 2
    if ! (cd "$WORK" && "$RK" "$@" "$EXAMPLES/$name.txt" "$name.csv" "$layout" \
        >"$name.log" 2>"$name.err"); then
        echo "FAIL: $name: rk did not complete"
        cat "$WORK/$name.log" "$WORK/$name.err"
        failures=$((failures + 1))
    elif [ -s "$WORK/$name.err" ]; then
        echo "FAIL: $name: rk said more than the translation"
        cat "$WORK/$name.err"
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
# The same register with the dates of each employee and amounts left blank: the blanks and the
# dates that are no date (blanks, zeros) written empty.
check payroll-dates -ctq --skip=2 --blank=empty
loads payroll-dates 5
# One file, three record types: a run for each, with its own layout.
check_as bank-header bank -ctq --select=1:H
loads bank-header 1
check_as bank-detail bank -ctq --select=1:D
loads bank-detail 3
check_as bank-trailer bank -ctq --select=1:T
loads bank-trailer 1

# A payroll record described by its COBOL copybook, translated in one step; and every value
# of the CSV against a decoder of the record written here from COBOL's rules, not from the
# copybook's text: the columns, then the digits, the sign (a separate + or -, or overpunched
# on the last digit) and the implied decimals of each field.
check_layout paycheck "copybook:$EXAMPLES/paycheck.cpy" -ctq
loads paycheck 5
if command -v python3 >/dev/null 2>&1 && ! python3 - "$EXAMPLES/paycheck.txt" "$WORK/paycheck.csv" <<'PY'; then
import csv, sys
from decimal import Decimal
# name, first column, width, kind (X text, 9 unsigned, T sign after, L sign before, Z
# overpunched), decimals
fields = [("EMP-ID", 1, 6, "X", 0), ("EMP-NAME", 7, 20, "X", 0), ("PAY-YEAR", 27, 4, "9", 0),
          ("PAY-MONTH", 31, 2, "9", 0), ("GROSS-PAY", 33, 9, "9", 2), ("HOURS", 42, 4, "9", 1),
          ("TAX-WITHHELD", 46, 8, "T", 2), ("ADJUSTMENT", 54, 8, "L", 2),
          ("BONUS", 62, 6, "Z", 2)]
for i in range(3):
    fields += [(f"DED-CODE-{i + 1}", 68 + 9 * i, 2, "X", 0),
               (f"DED-AMOUNT-{i + 1}", 70 + 9 * i, 7, "T", 2)]
overpunch = {"{": (1, "0"), "}": (-1, "0")}
overpunch.update({chr(ord("A") + d): (1, str(d + 1)) for d in range(9)})
overpunch.update({chr(ord("J") + d): (-1, str(d + 1)) for d in range(9)})
def value(text, kind, decimals):
    sign = 1
    if kind == "T":
        sign, text = (-1 if text[-1] == "-" else 1), text[:-1]
    elif kind == "L":
        sign, text = (-1 if text[0] == "-" else 1), text[1:]
    elif kind == "Z" and text[-1] in overpunch:
        sign, last = overpunch[text[-1]]
        text = text[:-1] + last
    return sign * Decimal(int(text)).scaleb(-decimals)
records = open(sys.argv[1], encoding="ascii", newline="").read().split("\r\n")[:-1]
rows = list(csv.reader(open(sys.argv[2], newline="", encoding="utf-8")))
if rows[0] != [f[0] for f in fields]:
    sys.exit(f"title {rows[0]}")
for record, row in zip(records, rows[1:], strict=True):
    for (name, first, width, kind, decimals), got in zip(fields, row, strict=True):
        text = record[first - 1:first - 1 + width]
        want = text.rstrip() if kind == "X" else value(text, kind, decimals)
        if (got if kind == "X" else Decimal(got)) != want:
            sys.exit(f"{name}: {got!r} in the CSV, {want!r} in the record {record!r}")
PY
    echo "FAIL: paycheck: a value differs from the decoder's"
    failures=$((failures + 1))
fi

# check_data NAME FILE [OPTION...]: the records of FILE (no lines: a mainframe's or a PC's
# export) translated by NAME.ins into NAME.csv, which holds what a decoder of their rules gives.
check_data() {
    local name=$1
    local from=$2
    shift 2
    if ! (cd "$WORK" && "$RK" "$@" "$EXAMPLES/$from" "$name.csv" "$EXAMPLES/$name.ins" \
        >"$name.log" 2>"$name.err"); then
        echo "FAIL: $name: rk did not complete"
        cat "$WORK/$name.log"
        failures=$((failures + 1))
    elif ! cmp "$WORK/$name.csv" "$EXAMPLES/$name.csv"; then
        echo "FAIL: $name: the to-file differs from examples/$name.csv"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

# A customer master of a mainframe: IBM037, fixed-length records, C, Z, P and I fields.
check_data master master.dat -ctq --records=fixed --encoding=IBM037
# Claims in IBM1141, variable-length records in blocks, with a table of service lines; the data
# and the CSV are written by make_claims_example.py from the values alone.
check_data claims claims.dat -ctq --records=vb --encoding=IBM1141
if command -v python3 >/dev/null 2>&1; then
    mkdir "$WORK/made" && python3 "$(dirname "$0")/make_claims_example.py" "$WORK/made"
    if ! cmp "$WORK/made/claims.dat" "$EXAMPLES/claims.dat" ||
        ! cmp "$WORK/made/claims.csv" "$EXAMPLES/claims.csv"; then
        echo "FAIL: claims: examples/claims.dat and .csv are not what make_claims_example.py writes"
        failures=$((failures + 1))
    fi
fi
# check_copybook NAME FILE TITLE NOTE [OPTION...]: the records of FILE translated in one step by
# copybook:NAME.cpy (a copy beside the to-file, as the README has the command) into the CSV of NAME.csv, under the title line TITLE (the copybook's names,
# where the hand-written NAME.ins names the fields otherwise; empty: NAME.csv's own), with
# NOTE (empty: nothing) on standard error. Then the layout that --layout-from makes of the
# copybook, kept in a file: rk says the same NOTE and nothing else, and the layout translates
# FILE to the same bytes as NAME.ins does, with and without -c.
check_copybook() {
    local name=$1
    local from=$2
    local title=$3
    local note=$4
    shift 4
    local want="$WORK/$name.want"
    if [ -n "$title" ]; then
        { printf '%s\r\n' "$title"; tail -n +2 "$EXAMPLES/$name.csv"; } >"$want"
    else
        cp "$EXAMPLES/$name.csv" "$want"
    fi
    printf '%s' "$note" >"$WORK/$name.note"
    cp "$EXAMPLES/$name.cpy" "$WORK/"
    if ! (cd "$WORK" && "$RK" "$@" "$EXAMPLES/$from" "$name.cpy.csv" "copybook:$name.cpy" \
        >"$name.log" 2>"$name.err"); then
        echo "FAIL: $name.cpy: rk did not complete"
        cat "$WORK/$name.log" "$WORK/$name.err"
        failures=$((failures + 1))
        return
    fi
    if ! cmp -s "$WORK/$name.err" "$WORK/$name.note"; then
        echo "FAIL: $name.cpy: standard error is not the note"
        diff "$WORK/$name.err" "$WORK/$name.note"
        failures=$((failures + 1))
    elif ! cmp "$WORK/$name.cpy.csv" "$want"; then
        echo "FAIL: $name.cpy: the to-file differs from examples/$name.csv"
        diff "$WORK/$name.cpy.csv" "$want"
        failures=$((failures + 1))
    else
        echo "ok: $name.cpy"
    fi
    if ! (cd "$WORK" && "$RK" --layout-from="copybook:$name.cpy" >"$name.made.ins" \
        2>"$name.err"); then
        echo "FAIL: $name.cpy: --layout-from did not complete"
        cat "$WORK/$name.err"
        failures=$((failures + 1))
        return
    fi
    if ! cmp -s "$WORK/$name.err" "$WORK/$name.note"; then
        echo "FAIL: $name.cpy: --layout-from said more than the note"
        diff "$WORK/$name.err" "$WORK/$name.note"
        failures=$((failures + 1))
        return
    fi
    local c
    for c in -q -cq; do
        if ! (cd "$WORK" && "$RK" "${@:2}" "$c" "$EXAMPLES/$from" "$name.by-ins.csv" \
                "$EXAMPLES/$name.ins" >/dev/null 2>&1 &&
            "$RK" "${@:2}" "$c" "$EXAMPLES/$from" "$name.by-made.csv" "$name.made.ins" \
                >/dev/null 2>&1); then
            echo "FAIL: $name.cpy: a translation with $c did not complete"
            failures=$((failures + 1))
        elif ! cmp "$WORK/$name.by-made.csv" "$WORK/$name.by-ins.csv"; then
            echo "FAIL: $name.cpy: the layout made with --layout-from translates otherwise than $name.ins ($c)"
            failures=$((failures + 1))
        else
            echo "ok: $name.cpy --layout-from ($c)"
        fi
    done
}

# The customer master and the claims described by their COBOL copybooks: each translated in
# one step to the decoder's values.
check_copybook master master.dat \
    '"CUST-NUMBER","CUST-NAME","CUST-CITY","CUST-BALANCE","CUST-CREDIT-LIMIT","CUST-ORDERS"' '' \
    -ctq --records=fixed --encoding=IBM037
check_copybook claims claims.dat '' \
    "rk: claims.cpy:10:12: note: REDEFINES: took CLM-PROVIDER of CLM-PROVIDER, CLM-PROVIDER-IK; --redefine=NAME takes another
" -ctq --records=vb --encoding=IBM1141

# A PC COBOL program's sales: little-endian binary beside big-endian, IEEE doubles, a sign in
# the last digit.
check_data pcsales pcsales.dat -ctq --records=fixed --binary=little --float=ieee

exit $((failures > 0))
