#!/usr/bin/env bash
# Translates records whose C fields hold double quotes, commas and blanks with -c, and reads
# the to-file back with two CSV readers that refuse what is not standard CSV: Python's csv
# module in strict mode and sqlite3's .import. Both must give back the fields as they stood.
#
# usage: csv_roundtrip_test.sh PATH-TO-RK
set -u
RK=$(readlink -f "$1")
for tool in python3 sqlite3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# Layout: C12, S3, N10, C16, B2, S4 (an S entry last, as many layouts have).
printf 'C12 Name "full"\r\nS3 Code\r\nN10 Amount\r\nC16 Note, free\r\nB2 Pad\r\nS4 Rest\r\n' >layout.ins
record() { printf '%-12s%-3s%10s%-16s%-2s%-4s\r\n' "$@"; }
{
    record 'Bob "B" Ray' 001 '1,234.50' 'He said, "hi"' .. zzzz
    record '  Lead, Anne' 002 '(12.5)' '   ""' .. zzzz
    record '"quoted"' 003 '$0' ',,,, , ,,,"' .. zzzz
    record '' 004 '1 1/2' '' '' zzzz
} >from.txt

if ! "$RK" -ctq from.txt to.csv layout.ins >console.log; then
    echo "FAIL: rk -ctq did not complete"
    cat console.log
    exit 1
fi

# The rows as the from-file holds them: C fields without their trailing blanks.
cat >expected.py <<'PY'
ROWS = [
    ["Name \"full\"", "Amount", "Note, free", "Pad"],
    ["Bob \"B\" Ray", "1234.50", "He said, \"hi\"", "  "],
    ["  Lead, Anne", "-12.5", "   \"\"", "  "],
    ["\"quoted\"", "0", ",,,, , ,,,\"", "  "],
    ["", "1.500000", "", "  "],
]
PY

failures=0
check() {
    # Reads a CSV file strictly and compares its rows with the expected ones.
    python3 - "$1" "$2" <<'PY'
import csv, sys
sys.path.insert(0, ".")
from expected import ROWS
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    try:
        rows = list(csv.reader(f, strict=True))
    except csv.Error as e:
        print(f"FAIL: {sys.argv[2]}: not standard CSV: {e}")
        sys.exit(1)
if rows != ROWS:
    print(f"FAIL: {sys.argv[2]}: the rows differ")
    for got, want in zip(rows + [None] * len(ROWS), ROWS + [None] * len(rows)):
        if got != want:
            print(f"  got  {got}\n  want {want}")
    sys.exit(1)
PY
}

check to.csv "Python's csv, strict" || failures=$((failures + 1))

# sqlite3 takes the title line as the column names of the new table; it warns on standard
# error about any row whose number of fields differs from the title's.
sqlite3 -bail roundtrip.db '.import --csv to.csv records' 2>import.err
if [ -s import.err ]; then
    echo "FAIL: sqlite3 .import complained:"
    cat import.err
    failures=$((failures + 1))
fi
sqlite3 -csv -header roundtrip.db 'SELECT * FROM records' >from_sqlite.csv
check from_sqlite.csv "sqlite3 .import" || failures=$((failures + 1))

if [ "$failures" -ne 0 ]; then
    echo "to.csv was:"
    od -c to.csv | head -40
    exit 1
fi
echo "PASS: Python's csv and sqlite3 read back every field"
