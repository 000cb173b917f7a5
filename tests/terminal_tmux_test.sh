#!/usr/bin/env bash
# Runs rk in tmux windows as a person would at a terminal: the preview, in colours and as wide
# as the window (and without colours under NO_COLOR), and a translation whose progress is one
# line redrawn in place, at most ten times a second, followed by the usual completion line.
#
# usage: terminal_tmux_test.sh PATH-TO-RK
set -u
RK=$(readlink -f "$1")
if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 77
fi

WORK=$(mktemp -d)
# A server of its own for each window, so that one that is going away never meets the next.
windows=0
TMUX_CMD=(tmux -L "rk-terminal-test-$$-0" -f /dev/null)
failures=0
trap '"${TMUX_CMD[@]}" kill-server >/dev/null 2>&1; rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

screen() { "${TMUX_CMD[@]}" capture-pane -p -t rk; }

# Runs the shell command in a new window of the given width, its raw output logged, and waits
# (at most 60 s) until it has ended.
run_in_window() {
    local width=$1 command=$2
    "${TMUX_CMD[@]}" kill-server >/dev/null 2>&1
    windows=$((windows + 1))
    TMUX_CMD=(tmux -L "rk-terminal-test-$$-$windows" -f /dev/null)
    rm -f "$WORK/raw.log" "$WORK/done"
    "${TMUX_CMD[@]}" new-session -d -s rk -x "$width" -y 40 -c "$WORK" \
        "bash --norc --noprofile"
    "${TMUX_CMD[@]}" pipe-pane -O -t rk "cat >> '$WORK/raw.log'"
    "${TMUX_CMD[@]}" send-keys -t rk "clear; $command; touch '$WORK/done'" Enter
    for _ in $(seq 600); do
        [ -e "$WORK/done" ] && return 0
        sleep 0.1
    done
    fail "never ended: $command"
    return 1
}

cd "$WORK" || exit 1
printf 'C6 NAME\r\nN8 AMOUNT\r\nC4 CODE\r\n' > layout.txt
printf 'Smith    12.50ABCD\r\nJones     N/A  AB\r\n' > small.txt
# A layout of 100 characters, wider than a window of 60.
printf 'C50 First\r\nC50 Second\r\n' > wide.ins
printf '%050d%050d\r\n' 1 2 > wide.txt

# The preview on a terminal: the fields told apart by colours, no bars.
run_in_window 80 "'$RK' --preview small.txt layout.txt"
if ! grep -qaF $'\e[30;47mSmith \e[30;46m   12.50\e[30;47mABCD\e[0m' "$WORK/raw.log"; then
    fail "the preview's first record is not in alternating colours"
    cat -v "$WORK/raw.log" | sed 's/^/  | /'
fi
screen | grep -qF 'Smith    12.50ABCD' || fail "the record is not shown whole"
# With NO_COLOR, bars as in a file.
run_in_window 80 "NO_COLOR=1 '$RK' --preview small.txt layout.txt"
screen | grep -qF '1     |Smith |   12.50|ABCD|' || fail "NO_COLOR still has colours"
grep -qaF $'\e[30;4' "$WORK/raw.log" && fail "NO_COLOR still sent colours"
# No wider than the window: the record goes in two bands.
run_in_window 60 "NO_COLOR=1 '$RK' --preview wide.txt wide.ins"
widest=$(screen | awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }')
[ "$widest" -le 60 ] || fail "the preview is $widest characters wide in a window of 60"
[ "$(screen | grep -c '^ruler ')" -eq 2 ] || fail "the wide record is not in two bands"

# A translation at a terminal: one progress line, redrawn in place, then the completion line.
python3 - <<'EOF'
with open("big.txt", "wb") as f:
    f.write(b"Smith    12.50ABCD\r\n" * 400000)
EOF
start=$(date +%s%N)
run_in_window 100 "'$RK' big.txt out.csv layout.txt"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
shown=$(screen)
if ! printf '%s\n' "$shown" | grep -qE '^        400000 lines written in out\.csv, 100%, [0-9]+\.[0-9] MB/s$'; then
    fail "the last progress line is not the whole file's"
fi
[ "$(printf '%s\n' "$shown" | grep -c 'lines written in')" -eq 1 ] ||
    fail "more than one progress line on the screen"
printf '%s\n' "$shown" | grep -qF 'Translation completed, 400000 lines written.' ||
    fail "no completion line"
# At most ten redraws a second, the first and the last among them.
redraws=$(grep -aoF $'\r\t' "$WORK/raw.log" | wc -l)
most=$((elapsed_ms / 100 + 2))
[ "$redraws" -ge 1 ] && [ "$redraws" -le "$most" ] ||
    fail "$redraws redraws in $elapsed_ms ms"
cmp -s out.csv <(python3 -c 'import sys; sys.stdout.buffer.write(b"\"Smith\",12.50,\"ABCD\"\r\n" * 400000 + b"\x1a")') ||
    fail "the to-file differs"
# Redirected, the console keeps its progress line every hundred lines.
"$RK" big.txt out.csv layout.txt > log.txt 2>&1
[ "$(grep -c 'lines written in out.csv' log.txt)" -eq 4000 ] || fail "redirected, not every 100 lines"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all passed"
