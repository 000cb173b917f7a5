#!/usr/bin/env bash
# Translates every example both ways, into standard CSV with a title line and into JSON Lines,
# and reads the JSON Lines with Python's json and with jq: every object has the CSV's columns
# as keys, in order, and every value is the CSV's (a number as its text, a string as its
# text, null where the CSV is empty); jq reads each object, one a line.
#
# usage: jsonl_test.sh PATH-TO-RK PATH-TO-EXAMPLES
set -u
RK=$(readlink -f "$1")
EXAMPLES=$(readlink -f "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
if ! command -v python3 >/dev/null 2>&1; then
    echo "skip: python3 is not installed"
    exit 77
fi
has_jq=true
command -v jq >/dev/null 2>&1 || { has_jq=false; echo "skip: jq: not installed"; }

# both NAME FROM LAYOUT [OPTION...]
both() {
    local name=$1 from=$2 layout=$3
    shift 3
    (cd "$WORK" && "$RK" -q -ctq "$@" "$EXAMPLES/$from.txt" "$name.csv" "$layout" >/dev/null 2>&1 &&
        "$RK" -q --format=jsonl "$@" "$EXAMPLES/$from.txt" "$name.jsonl" "$layout" >/dev/null 2>"$name.err") || {
        echo "FAIL: $name: rk did not complete"
        failures=$((failures + 1))
        return
    }
    if ! python3 - "$WORK/$name.csv" "$WORK/$name.jsonl" <<'PY'; then
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, strict=True))
data = open(sys.argv[2], "rb").read()
if b"\r" in data or b"\x1a" in data or not data.endswith(b"\n"):
    sys.exit("not LF lines alone")
lines = data.decode("utf-8").split("\n")[:-1]
if len(lines) != len(rows) - 1:
    sys.exit(f"{len(lines)} objects for {len(rows) - 1} rows")
for number, (line, row) in enumerate(zip(lines, rows[1:]), 1):
    # Numbers keep their text, so that 123.40 is compared as it is written.
    value = json.loads(line, parse_float=str, parse_int=str)
    if list(value.keys()) != rows[0]:
        sys.exit(f"object {number}: keys {list(value.keys())}, not {rows[0]}")
    for key, field in zip(rows[0], row):
        got = value[key]
        if (got is None and field != "") or (got is not None and got != field):
            sys.exit(f"object {number}, {key}: {got!r}, the CSV {field!r}")
PY
        echo "FAIL: $name: the JSON Lines differ from the CSV"
        failures=$((failures + 1))
        return
    fi
    if $has_jq && [ "$(jq -c . "$WORK/$name.jsonl" | wc -l)" != "$(wc -l <"$WORK/$name.jsonl")" ]; then
        echo "FAIL: $name: jq does not read one object a line"
        failures=$((failures + 1))
        return
    fi
    echo "ok: $name"
}

both ledger ledger "$EXAMPLES/ledger.ins"
both customers customers "$EXAMPLES/customers.ins"
both stock stock "$EXAMPLES/stock.ins"
both kunden kunden "$EXAMPLES/kunden.ins" --encoding=CP850 --decimal-comma
both payroll payroll "$EXAMPLES/payroll.ins" --skip=2
both payroll-dates payroll-dates "$EXAMPLES/payroll-dates.ins" --skip=2 --blank=empty
both bank-header bank "$EXAMPLES/bank-header.ins" --select=1:H
both bank-detail bank "$EXAMPLES/bank-detail.ins" --select=1:D
both bank-trailer bank "$EXAMPLES/bank-trailer.ins" --select=1:T
both paycheck paycheck "copybook:$EXAMPLES/paycheck.cpy"

# The types as jq sees them: text, numbers, dates as strings, nulls.
if $has_jq; then
    types=$(jq -r '[.[] | type] | join(",")' "$WORK/payroll-dates.jsonl" | sort -u | tr '\n' ';')
    expected="string,string,null,null,null,null,string,null,string;string,string,number,null,null,number,null,null,null;string,string,number,number,number,number,string,null,string;string,string,number,number,number,number,string,string,string;"
    if [ "$types" != "$expected" ]; then
        echo "FAIL: jq types: $types"
        failures=$((failures + 1))
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
