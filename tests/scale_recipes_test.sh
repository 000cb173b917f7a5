#!/usr/bin/env bash
# Runs one of the README's recipes for translating a big file in pieces ("Beyond one
# machine") on a generated from-file, and compares what it joins, byte for byte, with one run
# of rk on the whole file: the title, the end mark and all. The README must show the recipe's
# command as it is run here (the sizes made smaller, so that a small file has many pieces).
#
# usage: scale_recipes_test.sh PATH-TO-RK SOURCE-FOLDER parallel-ranges|pipepart|xargs|parallel-files|dask
set -u
RK=$(readlink -f "$1")
SOURCE=$(readlink -f "$2")
RECIPE=$3
README=$SOURCE/README.md

skip() {
    echo "SKIP: $1"
    exit 77
}
fail() {
    echo "FAIL: $RECIPE: $1"
    exit 1
}

case $RECIPE in
parallel-ranges | pipepart | parallel-files)
    command -v parallel >/dev/null 2>&1 || skip "GNU parallel is not installed (Debian: parallel)"
    ;;
dask)
    # Debian's python3-distributed is for the system's python3, which another python3 first
    # on PATH (pyenv, a virtual environment) may not see.
    PYTHON=
    for candidate in python3 /usr/bin/python3; do
        if "$candidate" -c 'import dask.distributed' >/dev/null 2>&1; then
            PYTHON=$candidate
            break
        fi
    done
    [ -n "$PYTHON" ] || skip "no python3 imports dask.distributed (Debian: python3-distributed)"
    ;;
xargs) ;;
*) fail "no such recipe" ;;
esac
command -v python3 >/dev/null 2>&1 || skip "python3 is not installed"

# The README shows the command that is run here.
shows() {
    grep -qF -- "$1" "$README" || fail "the README does not show: $1"
}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
# The commands name rk as a user's shell finds it.
mkdir bin
ln -s "$RK" bin/rk
PATH=$WORK/bin:$PATH

# About 1.5 MB of ledger records with fractions, and the lines that a layout must cope with:
# an empty one, a short one, and one longer than a read of the line reader.
python3 "$SOURCE/bench/make_workload.py" --megabytes 1.5 --fractions --out-dir . >/dev/null ||
    fail "no workload"
mv from.txt big.txt
mv instructions.txt lay.ins
python3 - <<'PY'
with open("big.txt", "ab") as f:
    f.write(b"\r\nshort line\r\n" + b"x" * 3000 + b"\r\n" + b"no line end")
PY

# One run of the whole file with the given options, to whole.csv.
whole() {
    "$RK" "$@" big.txt whole.csv lay.ins >whole.log 2>&1 || {
        cat whole.log
        fail "the whole-file run failed"
    }
}
same() {
    cmp "$1" whole.csv || fail "$1 differs from one run of the whole file ($2)"
    echo "ok: $2: $(stat -c %s whole.csv) bytes, as one run of the whole file"
}

case $RECIPE in
parallel-ranges)
    shows 'rk --split=16 big.txt | parallel -k --halt now,fail=1 rk -q -j1 -tq --range={} big.txt part{#}.csv lay.ins'
    shows 'cat $(seq -f part%g.csv 16) > big.csv'
    for options in -tq -ctq -wtx; do
        whole "$options"
        rk --split=16 big.txt | parallel -k --halt now,fail=1 rk -q -j1 "$options" --range={} big.txt part{#}.csv lay.ins >parallel.log 2>&1 || {
            cat parallel.log
            fail "parallel failed with $options"
        }
        [ "$(grep -c 'Translation completed' parallel.log)" -eq 16 ] || fail "not 16 runs"
        ! grep -q 'lines written in' parallel.log || fail "-q printed progress lines"
        cat $(seq -f part%g.csv 16) > big.csv
        same big.csv "16 ranges with $options"
        rm -f part*.csv
    done
    ;;
pipepart)
    shows '{ rk -ctq /dev/null CON: lay.ins && parallel --pipepart -a big.txt --block 20M -k rk -j1 -c CON: CON: lay.ins; } > big.csv 2> rk.log'
    whole -ctq
    { rk -ctq /dev/null CON: lay.ins && parallel --pipepart -a big.txt --block 100k -k rk -j1 -c CON: CON: lay.ins; } > big.csv 2> rk.log || {
        cat rk.log
        fail "the pieces failed"
    }
    pieces=$(grep -c 'Translation completed' rk.log)
    [ "$pieces" -gt 10 ] || fail "only $pieces pieces"
    same big.csv "a title and $((pieces - 1)) pieces on standard input"
    ;;
xargs | parallel-files)
    shows "printf '%s\n' exports/*.txt | xargs -P 4 -I{} rk -q -j1 -tq {} {}.csv lay.ins >> rk.log"
    mkdir exports
    # Seven files of different sizes cut from the big one, at line ends.
    python3 - <<'PY'
data = open("big.txt", "rb").read()
start = 0
for i, size in enumerate([1, 10, 500, 20000, 90000, 300000, len(data)]):
    end = data.find(b"\n", min(len(data), start + size))
    end = len(data) if end < 0 else end + 1
    open(f"exports/file{i}.txt", "wb").write(data[start:end])
    start = end
    if start == len(data):
        break
PY
    if [ "$RECIPE" = xargs ]; then
        printf '%s\n' exports/*.txt | xargs -P 4 -I{} rk -q -j1 -tq {} {}.csv lay.ins >> rk.log || {
            cat rk.log
            fail "xargs failed"
        }
    else
        shows "parallel 'rk -q -j1 -tq {} {}.csv lay.ins' ::: exports/*.txt >> rk.log"
        parallel 'rk -q -j1 -tq {} {}.csv lay.ins' ::: exports/*.txt >> rk.log || {
            cat rk.log
            fail "parallel failed"
        }
    fi
    for file in exports/*.txt; do
        "$RK" -tq "$file" whole.csv lay.ins >/dev/null 2>&1 || fail "$file: the run failed"
        same "$file.csv" "$file"
    done
    ;;
dask)
    shows 'python3 scale/rk_dask.py --workers 3 --parts 16 -tq big.txt big.csv lay.ins'
    mkdir scale
    cp "$SOURCE/scale/rk_dask.py" scale/
    dask() {
        "$PYTHON" scale/rk_dask.py --workers 3 "$@" >dask.log 2>&1
    }
    for options in -tq -ctq; do
        whole "$options"
        dask --parts 16 "$options" big.txt big.csv lay.ins || {
            cat dask.log
            fail "the Dask run failed with $options"
        }
        same big.csv "16 ranges on a LocalCluster of three workers, $options"
        grep -qF "lines in 16 parts joined into $WORK/big.csv" dask.log || fail "no summary"
        [ -z "$(ls big.csv.part* 2>/dev/null)" ] || fail "parts left behind"
    done

    # A tab in the middle of the file: the run fails with rk's status for it and its reason,
    # which names the line's byte offset in the whole file, and the to-file stays as it was.
    python3 - <<'PY'
data = bytearray(open("big.txt", "rb").read())
line = data.index(b"\n", len(data) // 2) + 1
data[line + 3] = 9
open("tab.txt", "wb").write(data)
open("tab.offset", "w").write(str(line))
PY
    echo "left alone" >tab.csv
    dask --parts 7 -tq tab.txt tab.csv lay.ins
    status=$?
    [ "$status" -eq 10 ] || {
        cat dask.log
        fail "a tab gave status $status, not 10"
    }
    grep -qF "in the line at byte $(cat tab.offset), column 4" dask.log || {
        cat dask.log
        fail "the tab's byte offset is not told"
    }
    grep -q "Found tabs in from-file" dask.log || fail "rk's message is not passed on"
    [ "$(cat tab.csv)" = "left alone" ] || fail "the to-file of a failed run was changed"
    [ -z "$(ls tab.csv.part* 2>/dev/null)" ] || fail "parts left behind"
    echo "ok: a tab fails the run with status 10 and the line's byte offset"

    # A Ctrl-Z at the start of a line ends the input there, as in one run: the parts up to it
    # are joined and the run succeeds.
    python3 - <<'PY'
data = bytearray(open("big.txt", "rb").read())
line = data.index(b"\n", len(data) // 3) + 1
data[line] = 26
open("ctrlz.txt", "wb").write(data)
PY
    "$RK" -tq ctrlz.txt whole.csv lay.ins >/dev/null 2>&1 || fail "the whole-file run failed"
    dask --parts 7 -tq ctrlz.txt ctrlz.csv lay.ins || {
        cat dask.log
        fail "a Ctrl-Z failed the run"
    }
    grep -q "the input ends in part" dask.log || fail "the end of the input is not told"
    same ctrlz.csv "a Ctrl-Z that ends the input in the third part of seven"

    # Wrong uses end before any cluster starts: the to-file one of the inputs, a range given.
    cp big.txt copy.txt
    dask -tq copy.txt ./copy.txt lay.ins
    [ $? -eq 3 ] && grep -q "is the from-file" dask.log || fail "the from-file as to-file"
    cmp -s copy.txt big.txt || fail "the from-file was changed"
    dask --range=0:5 big.txt out.csv lay.ins
    [ $? -eq 1 ] || fail "a range given to the driver"
    echo "ok: wrong uses"
    ;;
esac
echo "PASS: $RECIPE"
