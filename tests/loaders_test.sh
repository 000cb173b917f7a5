#!/usr/bin/env bash
# Loads to-files and their --schema statements into the real loaders: sqlite3, and a
# PostgreSQL server of its own (a cluster made in a temporary folder with initdb, started with
# pg_ctl on a Unix socket, as an unprivileged user when run as root, and stopped at the end).
# Checks the type and the text of every value: leading zeros kept in C fields, decimals exact,
# dates as dates, blanks as nulls. A loader that is not installed is skipped with its reason;
# the test is skipped (77) when neither is.
#
# usage: loaders_test.sh PATH-TO-RK PATH-TO-EXAMPLES
set -u
RK=$(readlink -f "$1")
EXAMPLES=$(readlink -f "$2")
WORK=$(mktemp -d)
chmod 755 "$WORK"
PG_DATA=""
cleanup() {
    if [ -n "$PG_DATA" ]; then as_db_user "$PG_CTL" -D "$PG_DATA" -m immediate stop >/dev/null 2>&1; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
loaded=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The edge cases: a C field of digits with leading zeros, amounts with decimals, blank and
# NUL-filled amounts, whole numbers, a fraction, and dates at the edges of the calendar and of
# the two-digit years' window.
printf 'C5 Account\nN9.2 Limit\nN6 Count\nN6 Ratio\nD8.YYYYMMDD Since\nD6.YYMMDD Short\nD5.YYDDD Julian\n' >"$WORK/edge.ins"
{
    printf '00123000012345    42   1/22000022949123100366\r\n'
    printf '00007           1234 3 1/21900022950010123366\r\n'
    printf '10000\0\0\0\0\0\0\0\0\0           70000000000000099999\r\n'
    printf '99999-00000012     0      2024123100022924001\r\n'
} >"$WORK/edge.txt"
(cd "$WORK" && "$RK" -q -ctq --blank=empty --schema=edge.sql edge.txt edge.csv edge.ins >edge.log 2>edge.err) ||
    fail "edge: rk did not complete: $(cat "$WORK/edge.log" "$WORK/edge.err")"
(cd "$WORK" && "$RK" -q -ctq --skip=2 --blank=empty --schema=payroll.sql \
    "$EXAMPLES/payroll-dates.txt" payroll-dates.csv "$EXAMPLES/payroll-dates.ins" >payroll.log 2>&1) ||
    fail "payroll-dates: rk did not complete: $(cat "$WORK/payroll.log")"

# The dates that do not exist are told, and written empty.
if [ "$(cat "$WORK/edge.err")" != "rk: warning: 2 D fields that are not dates (first: line 2); rk --check lists them" ]; then
    fail "edge: standard error: $(cat "$WORK/edge.err")"
fi

expect_schema() {
    if ! diff -u <(printf '%s\n' "$2") "$WORK/$1"; then fail "$1: the statement differs"; fi
}
expect_schema edge.sql 'CREATE TABLE "edge" (
    "Account" VARCHAR(5),
    "Limit" DECIMAL(9,2),
    "Count" BIGINT,
    "Ratio" DOUBLE PRECISION,
    "Since" DATE,
    "Short" DATE,
    "Julian" DATE
);'

# expect NAME ACTUAL EXPECTED
expect() {
    if [ "$2" != "$3" ]; then
        fail "$1:"
        diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") | sed 's/^/    /'
    fi
}

# sqlite3 reads an empty CSV field as an empty text, not a null: the rows are checked as they
# load, with typeof() of each value.
if command -v sqlite3 >/dev/null 2>&1; then
    loaded=$((loaded + 1))
    rows=$(cd "$WORK" && sqlite3 -batch :memory: ".read edge.sql" ".import --csv --skip 1 edge.csv edge" \
        "SELECT Account, typeof(Account), \"Limit\", typeof(\"Limit\"), Count, typeof(Count), Ratio,
                typeof(Ratio), Since, Short, Julian FROM edge;" 2>&1)
    expect "sqlite3 edge" "$rows" "00123|text|123.45|real|42|integer|0.5|real|2000-02-29|2049-12-31|2000-12-31
00007|text||text|1234|integer|3.5|real||1950-01-01|
10000|text||text||text|7.0|real|||
99999|text|-0.12|real|0|integer||text|2024-12-31|2000-02-29|2024-01-01"
    rows=$(cd "$WORK" && sqlite3 -batch :memory: ".read payroll.sql" \
        ".import --csv --skip 1 payroll-dates.csv payroll_dates" \
        "SELECT count(*), sum(\"Gross pay\"), min(nullif(Hired, '')), max(Paid) FROM payroll_dates;" 2>&1)
    expect "sqlite3 payroll-dates" "$rows" "5|7573.55|1999-12-31|2026-11-30"
else
    echo "skip: sqlite3: not installed"
fi

# PostgreSQL: the README's two commands, psql -f and \copy, against a server of the test's own.
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
PG_CTL="$PG_BIN/pg_ctl"
as_db_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$WORK" "$@"
    else
        "$@"
    fi
}
if [ -z "$PG_BIN" ] || [ ! -x "$PG_BIN/initdb" ] || ! command -v psql >/dev/null 2>&1; then
    echo "skip: PostgreSQL: the package postgresql is not installed"
elif [ "$(id -u)" -eq 0 ] && ! id nobody >/dev/null 2>&1; then
    echo "skip: PostgreSQL: no unprivileged user nobody to run the server as"
else
    mkdir "$WORK/pg"
    [ "$(id -u)" -eq 0 ] && chown nobody "$WORK/pg"
    chmod a+r "$WORK"/*.csv "$WORK"/*.sql
    if ! as_db_user "$PG_BIN/initdb" -D "$WORK/pg/data" -A trust -U rk --no-sync >"$WORK/initdb.log" 2>&1; then
        fail "PostgreSQL: initdb: $(tail -3 "$WORK/initdb.log")"
    elif ! as_db_user "$PG_CTL" -D "$WORK/pg/data" -l "$WORK/pg/server.log" -w \
        -o "-k $WORK/pg -c listen_addresses= -c fsync=off" start >/dev/null 2>&1; then
        fail "PostgreSQL: the server did not start: $(tail -3 "$WORK/pg/server.log")"
    else
        PG_DATA="$WORK/pg/data"
        loaded=$((loaded + 1))
        psql_run() { (cd "$WORK" && as_db_user psql -X -q -v ON_ERROR_STOP=1 -h "$WORK/pg" -U rk -d postgres "$@"); }
        for table in edge payroll; do
            csv=$table.csv
            [ "$table" = payroll ] && csv=payroll-dates.csv
            name=$table
            [ "$table" = payroll ] && name=payroll_dates
            psql_run -f "$table.sql" && psql_run -c "\\copy $name FROM '$csv' CSV HEADER" ||
                fail "PostgreSQL: $table did not load"
        done
        rows=$(psql_run -A -t -F '|' -c "SELECT \"Account\", \"Limit\", pg_typeof(\"Limit\"),
            coalesce(\"Count\"::text, 'null'), pg_typeof(\"Count\"), coalesce(\"Ratio\"::text, 'null'),
            coalesce(\"Since\"::text, 'null'), pg_typeof(\"Since\"), coalesce(\"Short\"::text, 'null'),
            coalesce(\"Julian\"::text, 'null'), \"Limit\" IS NULL FROM edge ORDER BY 1" 2>&1)
        expect "PostgreSQL edge" "$rows" "00007||numeric|1234|bigint|3.5|null|date|1950-01-01|null|t
00123|123.45|numeric|42|bigint|0.5|2000-02-29|date|2049-12-31|2000-12-31|f
10000||numeric|null|bigint|7|null|date|null|null|t
99999|-0.12|numeric|0|bigint|null|2024-12-31|date|2000-02-29|2024-01-01|f"
        rows=$(psql_run -A -t -F '|' -c "SELECT \"Employee\", coalesce(\"Gross pay\"::text, 'null'),
            coalesce(\"Hours\"::text, 'null'), coalesce(\"Hired\"::text, 'null'),
            coalesce(\"Left\"::text, 'null'), \"Paid\" - \"Hired\" FROM payroll_dates ORDER BY 1" 2>&1)
        expect "PostgreSQL payroll-dates" "$rows" "$(printf '%s\n' \
            'E01001|3474.05|162.5|2019-03-04|null|2828' \
            "E01002|2899.50|150.0|2000-02-29|2026-11-30|9771" \
            'E01003|1200.00|80.5|1999-12-31|2026-10-15|9785' \
            'E01004|0.00|null|null|null|' \
            'E01005|null|null|2026-06-01|null|182')"
    fi
fi

if [ "$loaded" -eq 0 ]; then
    echo "skip: neither sqlite3 nor PostgreSQL is installed"
    exit 77
fi
if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "all loaded"
