#!/usr/bin/env bash
# Runs rk with no arguments in an 80x25 tmux window and uses the form as a person would:
# types with send-keys, reads the screen with capture-pane, and checks that the terminal is
# back in its normal mode after every way out.
#
# usage: form_tmux_test.sh PATH-TO-RK
set -u
RK=$(readlink -f "$1")
if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 77
fi

WORK=$(mktemp -d)
SOCKET="rk-form-test-$$"
TMUX_CMD=(tmux -L "$SOCKET" -f /dev/null)
failures=0
trap '"${TMUX_CMD[@]}" kill-server >/dev/null 2>&1; rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

screen() { "${TMUX_CMD[@]}" capture-pane -p -t rk; }
row() { screen | sed -n "$(($1 + 1))p"; }

# Waits until the screen holds the text (at most 10 s).
wait_for() {
    for _ in $(seq 100); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the screen never showed: $1"
    screen | sed 's/^/  | /'
    return 1
}

wait_gone() {
    for _ in $(seq 100); do
        screen | grep -qF -- "$1" || return 0
        sleep 0.1
    done
    fail "the screen kept showing: $1"
    return 1
}

# Waits until row N of the screen is TEXT (at most 10 s), then checks it.
wait_row() {
    for _ in $(seq 100); do
        [ "$(row "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    expect_eq "row $1" "$(row "$1")" "$2"
}

# Waits for the run in the window to end; its exit status is in status.txt.
wait_end() {
    for _ in $(seq 100); do
        [ -s "$WORK/status.txt" ] && return 0
        sleep 0.1
    done
    fail "rk did not end"
    return 1
}

expect_eq() {
    if [ "$2" != "$3" ]; then
        fail "$1: expected [$3], got [$2]"
    fi
}

# Starts rk in a new window; the shell around it records the terminal modes before and after.
# An argument is a redirection for rk's standard output.
started=0
start() {
    # Each run gets a server of its own: a server that is still shutting down must not take
    # the next run's session.
    "${TMUX_CMD[@]}" kill-server >/dev/null 2>&1
    started=$((started + 1))
    TMUX_CMD=(tmux -L "$SOCKET-$started" -f /dev/null)
    rm -f "$WORK/status.txt" "$WORK/before.txt" "$WORK/after.txt" "$WORK/raw.log"
    "${TMUX_CMD[@]}" new-session -d -s rk -x 80 -y 25 -c "$WORK" \
        "trap : INT; stty -g > before.txt; LANG=C.UTF-8 '$RK' ${1:-}; echo \$? > status.txt; stty -g > after.txt; sleep 60"
    "${TMUX_CMD[@]}" pipe-pane -O -t rk "cat > '$WORK/raw.log'"
    wait_for "Press TAB for next item, ESC to escape, <ENTER> when finished."
    # The editor places the cursor on the first field last of all.
    for _ in $(seq 100); do
        [ "$("${TMUX_CMD[@]}" display -p -t rk '#{cursor_x} #{cursor_y}')" = "29 8" ] && break
        sleep 0.1
    done
}

expect_terminal_restored() {
    for _ in $(seq 50); do
        [ -s "$WORK/after.txt" ] && break
        sleep 0.1
    done
    expect_eq "$1: terminal modes after the run" "$(cat "$WORK/after.txt" 2>/dev/null)" \
        "$(cat "$WORK/before.txt" 2>/dev/null)"
    if ! stty -F "$("${TMUX_CMD[@]}" display -p -t rk '#{pane_tty}')" -a | grep -q ' icanon '; then
        fail "$1: the terminal is not in canonical mode"
    fi
}

printf 'Smith xx  $12.50ABCQ1  \r\nJones yy(1,234)   Z   \r\n' > "$WORK/from.txt"
printf 'C6 NAME\r\nS2 GAP\r\nN8 AMOUNT\r\nB3 PAD\r\nC4 CODE\r\n' > "$WORK/layout.txt"
expected_csv=$(printf '"Smith",12.50,"   ","Q1"\r\n"Jones",-1234,"   ",""\r\n\032' | od -c)

echo "== the form's layout"
start
expect_eq "title" "$(row 1)" "               Rekordant - Fixed-width records to delimited text"
expect_eq "prompt" "$(row 3)" "                       Please enter the file names below"
rule=$(printf '─%.0s' $(seq 51))
expect_eq "upper rule" "$(row 7)" "                             $rule"
expect_eq "from label" "$(row 8)" "    From-file name ════════>"
expect_eq "to label" "$(row 10)" "    To-file name ══════════>"
expect_eq "instruction label" "$(row 12)" "    Instruction-file name ═>"
expect_eq "lower rule" "$(row 13)" "                             $rule"
expect_eq "help line" "$(row 16)" \
    "          Press TAB for next item, ESC to escape, <ENTER> when finished."
expect_eq "cursor" "$("${TMUX_CMD[@]}" display -p -t rk '#{cursor_x} #{cursor_y}')" "29 8"
if ! "${TMUX_CMD[@]}" capture-pane -p -e -t rk | sed -n 9p | grep -qF $'\e[7m'; then
    fail "the from-file field is not in reverse video"
fi

echo "== three good names and Enter"
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' Tab 'to.csv' Tab 'layout.txt' Enter
wait_end
expect_eq "exit status" "$(cat "$WORK/status.txt")" 0
wait_for "Translation completed, 2 lines written."
expect_eq "first line after the form" "$(row 0)" ""
expect_eq "progress line" "$(row 1)" "Reading layout.txt for instructions"
expect_eq "to-file" "$(od -c < "$WORK/to.csv")" "$expected_csv"
expect_terminal_restored "a completed run"

echo "== editing keys and moves between the fields"
start
rm -f "$WORK/to.csv"
"${TMUX_CMD[@]}" send-keys -t rk 'rom.txt' Home IC 'f' IC BTab 'layout.txtXY' BSpace BSpace \
    C-PPage Down 'x.csv' Left Left Left Left Left IC 'to' IC
wait_row 10 "    To-file name ══════════> tox.csv"
wait_row 8 "    From-file name ════════> from.txt"
wait_row 12 "    Instruction-file name ═> layout.txt"
# Ctrl-PgDn to the last field, Up to the to-file, and "tox.csv" becomes "to.csv".
"${TMUX_CMD[@]}" send-keys -t rk C-NPage Up End Home Left Right Right DC Enter
wait_end
expect_eq "exit status" "$(cat "$WORK/status.txt")" 0
expect_eq "to-file" "$(od -c < "$WORK/to.csv")" "$expected_csv"
if ! grep -qF $'\e[2 q' "$WORK/raw.log"; then fail "Ins did not set the block cursor"; fi
if ! grep -qF $'\e[4 q' "$WORK/raw.log"; then fail "Ins did not set the underline cursor"; fi
expect_terminal_restored "editing"

echo "== a missing instruction-file, a key, then Esc"
previous_csv=$(od -c < "$WORK/to.csv")
start
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' Tab 'to.csv' Tab 'nosuch.txt' Enter
message="          Can't open or find nosuch.txt - Press <ENTER> to continue."
wait_for "$message"
expect_eq "message line" "$(row 24)" "$message"
expect_eq "to-file kept while the run has not begun" "$(od -c < "$WORK/to.csv")" "$previous_csv"
"${TMUX_CMD[@]}" send-keys -t rk x
wait_gone "Can't open or find"
wait_row 12 "    Instruction-file name ═> nosuch.txt"
wait_row 8 "    From-file name ════════> from.txt"
expect_eq "cursor back on the first field" \
    "$("${TMUX_CMD[@]}" display -p -t rk '#{cursor_x} #{cursor_y}')" "29 8"
"${TMUX_CMD[@]}" send-keys -t rk Escape
wait_end
expect_eq "exit status after Esc" "$(cat "$WORK/status.txt")" 11
wait_for "Rekordant terminated voluntarily"
wait_for "Translation completed, 0 lines written."
expect_terminal_restored "Esc"
if ! tail -c 200 "$WORK/raw.log" | grep -qF $'\e[0 q'; then
    fail "the cursor shape was not given back"
fi

echo "== Ctrl-C in the form"
start
"${TMUX_CMD[@]}" send-keys -t rk 'abc' IC
sleep 0.2
"${TMUX_CMD[@]}" send-keys -t rk C-c
wait_end
expect_eq "exit status after Ctrl-C" "$(cat "$WORK/status.txt")" 130
expect_terminal_restored "Ctrl-C"
if ! tail -c 200 "$WORK/raw.log" | grep -qF $'\e[0 q'; then
    fail "the cursor shape was not given back after Ctrl-C"
fi

echo "== an ending signal in the form"
start
"${TMUX_CMD[@]}" send-keys -t rk IC 'abc'
sleep 0.2
shell_pid=$("${TMUX_CMD[@]}" display -p -t rk '#{pane_pid}')
rk_pid=$(pgrep -P "$shell_pid" | head -n 1)
if [ -n "$rk_pid" ]; then kill -TERM "$rk_pid"; else fail "no rk process to signal"; fi
wait_end
expect_eq "exit status after SIGTERM" "$(cat "$WORK/status.txt")" 143
expect_terminal_restored "SIGTERM"
if ! tail -c 200 "$WORK/raw.log" | grep -qF $'\e[0 q'; then
    fail "the cursor shape was not given back after SIGTERM"
fi

echo "== standard output to a file: the form is on the terminal, the log stays plain"
start "> console.log"
wait_row 8 "    From-file name ════════>"
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' Tab 'to.csv' Tab 'layout.txt' Enter
wait_end
expect_eq "exit status" "$(cat "$WORK/status.txt")" 0
expect_eq "to-file" "$(od -c < "$WORK/to.csv")" "$expected_csv"
if grep -q $'\e' "$WORK/console.log"; then fail "screen control in the console log"; fi
if ! grep -q "Translation completed, 2 lines written." "$WORK/console.log"; then
    fail "the console log lacks the completion line"
fi
expect_terminal_restored "redirected output"

echo "== a resize redraws the form"
start
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt'
sleep 0.2
"${TMUX_CMD[@]}" resize-window -t rk -x 60 -y 20
sleep 0.3
"${TMUX_CMD[@]}" resize-window -t rk -x 80 -y 25
wait_for "Press TAB for next item, ESC to escape, <ENTER> when finished."
wait_row 8 "    From-file name ════════> from.txt"
wait_row 7 "                             $rule"
"${TMUX_CMD[@]}" send-keys -t rk Escape
wait_end
expect_terminal_restored "resize"

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "all form checks passed"
