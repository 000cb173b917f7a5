#!/usr/bin/env bash
# Runs rk with no arguments in tmux windows of 80x25, 80x24, 100x30 and 60x15, from a plain
# shell and from interactive job-control shells, and uses the form as a person would: types
# with send-keys, reads the screen with capture-pane and the raw output with pipe-pane, and
# checks that the terminal is back in its normal mode and cursor shape after every way out.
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

# Waits until the command succeeds (at most 10 s).
wait_until() {
    local what=$1
    shift
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    fail "never: $what"
    return 1
}

cursor() { "${TMUX_CMD[@]}" display -p -t rk '#{cursor_x} #{cursor_y}'; }
cursor_is() { [ "$(cursor)" = "$1" ]; }
pane_tty() { "${TMUX_CMD[@]}" display -p -t rk '#{pane_tty}'; }
# How many error tones rk has sounded so far.
bells() { tr -cd '\a' < "$WORK/raw.log" 2>/dev/null | wc -c; }
bells_are() { [ "$(bells)" -eq "$1" ]; }
# The cursor shape that rk set last (DECSCUSR: 2 block, 4 underline, 0 the terminal's own).
last_shape() { grep -aoE $'\e\\[[0-9] q' "$WORK/raw.log" 2>/dev/null | tail -n 1 | tr -d '\033'; }
last_shape_is() { [ "$(last_shape)" = "$1" ]; }
rk_pid() { pgrep -f "^$RK\$" | head -n 1; }
rk_state() { ps -o stat= -p "$1" 2>/dev/null; }
rk_stopped() { case "$(rk_state "$1")" in T*) return 0 ;; *) return 1 ;; esac; }
rk_gone() { ! kill -0 "$1" 2>/dev/null; }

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

# A new tmux server of its own for the next window: a server that is still shutting down must
# not take the next run's session.
started=0
new_server() {
    "${TMUX_CMD[@]}" kill-server >/dev/null 2>&1
    started=$((started + 1))
    TMUX_CMD=(tmux -L "$SOCKET-$started" -f /dev/null)
    rm -f "$WORK/status.txt" "$WORK/before.txt" "$WORK/after.txt" "$WORK/raw.log" "$WORK/go"
}

# Starts rk in a new window of COLUMNS x ROWS; the shell around it records the terminal modes
# before and after. ENVIRONMENT goes before rk (after LANG=C.UTF-8), REDIRECTION after it.
# rk starts once the pane's output goes to raw.log, so that the log has all of it.
start_sized() {
    new_server
    "${TMUX_CMD[@]}" new-session -d -s rk -x "$1" -y "$2" -c "$WORK" \
        "until [ -e go ]; do sleep 0.05; done; trap : INT; stty -g > before.txt; LANG=C.UTF-8 ${3:-} '$RK' ${4:-}; echo \$? > status.txt; stty -g > after.txt; sleep 60"
    "${TMUX_CMD[@]}" pipe-pane -O -t rk "cat > '$WORK/raw.log'"
    wait_until "the pane's output logged" test -e "$WORK/raw.log"
    touch "$WORK/go"
}

# Starts rk in an 80x25 window and waits for the form, the cursor on the first field.
start() {
    start_sized 80 25 "${2:-}" "${1:-}"
    wait_form
}

# Waits for the whole form; the editor places the cursor on the first field last of all.
wait_form() {
    wait_for "Press TAB for next item, ESC to escape, <ENTER> when finished."
    wait_until "the cursor on the first field" cursor_is "29 8"
}

# Starts an interactive shell with job control (dash or bash) in an 80x25 window.
start_shell() {
    new_server
    "${TMUX_CMD[@]}" new-session -d -s rk -x 80 -y 25 -c "$WORK" \
        "env PS1='$ ' $1"
    "${TMUX_CMD[@]}" pipe-pane -O -t rk "cat > '$WORK/raw.log'"
    wait_for '$'
}

# Types a command line into the shell of the window.
type_line() { "${TMUX_CMD[@]}" send-keys -t rk -l "$1" && "${TMUX_CMD[@]}" send-keys -t rk Enter; }

# After every way out: the terminal modes are those from before the run (and, unless a
# shell with line editing holds the terminal now, canonical), and the cursor has the
# terminal's own shape again.
expect_terminal_restored() {
    for _ in $(seq 50); do
        [ -s "$WORK/after.txt" ] && break
        sleep 0.1
    done
    expect_eq "$1: terminal modes after the run" "$(cat "$WORK/after.txt" 2>/dev/null)" \
        "$(cat "$WORK/before.txt" 2>/dev/null)"
    if [ "${2:-}" != "shell" ] && ! stty -F "$(pane_tty)" -a | grep -q ' icanon '; then
        fail "$1: the terminal is not in canonical mode"
    fi
    wait_until "$1: the cursor shape given back" last_shape_is "[0 q"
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
# Overwrite mode shows from the start, before any key, so that the first Ins changes it.
wait_until "the overwrite cursor before any key" last_shape_is "[4 q"
# A black background is the terminal's own: blue titles on it, no black painted anywhere.
if ! "${TMUX_CMD[@]}" capture-pane -p -e -t rk | sed -n 2p | grep -qF $'\e[34m'; then
    fail "the title is not blue on the terminal's own background"
fi
if grep -aqE $'\e\\[[0-9;]*(;|\\[)40[;m]' "$WORK/raw.log"; then
    fail "a black background was painted"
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

echo "== 80x24: the message on the window's last row"
start_sized 80 24
wait_form
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' Tab 'to.csv' Tab 'nosuch.txt' Enter
message="          Can't open or find nosuch.txt - Press <ENTER> to continue."
wait_row 23 "$message"
expect_eq "the help line keeps its row" "$(row 16)" \
    "          Press TAB for next item, ESC to escape, <ENTER> when finished."
"${TMUX_CMD[@]}" send-keys -t rk x
wait_gone "Can't open or find"
wait_until "the cursor back on the first field" cursor_is "29 8"
"${TMUX_CMD[@]}" send-keys -t rk Escape
wait_end
expect_eq "exit status after Esc" "$(cat "$WORK/status.txt")" 11
expect_terminal_restored "80x24"

echo "== 100x30: the form at the top left, the message on row 24"
start_sized 100 30
wait_form
expect_eq "help line" "$(row 16)" \
    "          Press TAB for next item, ESC to escape, <ENTER> when finished."
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' Tab 'to.csv' Tab 'nosuch.txt' Enter
wait_row 24 "$message"
expect_eq "rows below the form" "$(screen | sed -n '26,30p' | tr -d ' \n')" ""
"${TMUX_CMD[@]}" send-keys -t rk x
wait_gone "Can't open or find"
"${TMUX_CMD[@]}" send-keys -t rk C-c
wait_end
expect_eq "exit status after Ctrl-C" "$(cat "$WORK/status.txt")" 130
expect_terminal_restored "100x30"

echo "== 60x15: too small, says so and waits; a resize brings the form back whole"
note="The form needs a window of at least 80 columns and 17 rows."
start_sized 60 15
wait_row 0 "$note"
# Keys typed to the note are refused, one tone each, and reach no field.
"${TMUX_CMD[@]}" send-keys -t rk 'ab'
wait_until "two tones for two refused keys" bells_are 2
"${TMUX_CMD[@]}" resize-window -t rk -x 80 -y 25
wait_form
wait_row 8 "    From-file name ════════>"
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' Tab 'to.csv' Tab 'nosuch.txt' Enter
wait_row 24 "$message"
at_message=$(cursor)
"${TMUX_CMD[@]}" resize-window -t rk -x 60 -y 15
wait_row 0 "$note"
"${TMUX_CMD[@]}" resize-window -t rk -x 80 -y 24
wait_row 23 "$message"
wait_row 8 "    From-file name ════════> from.txt"
wait_row 10 "    To-file name ══════════> to.csv"
wait_row 12 "    Instruction-file name ═> nosuch.txt"
expect_eq "the cursor where it was" "$(cursor)" "$at_message"
"${TMUX_CMD[@]}" send-keys -t rk x
wait_gone "Can't open or find"
wait_until "the cursor on the first field" cursor_is "29 8"
# A resize in the middle of typing keeps the name and the cursor.
"${TMUX_CMD[@]}" send-keys -t rk End Home Right Right
wait_until "the cursor moved" cursor_is "31 8"
"${TMUX_CMD[@]}" resize-window -t rk -x 60 -y 15
wait_row 0 "$note"
"${TMUX_CMD[@]}" resize-window -t rk -x 100 -y 30
wait_row 8 "    From-file name ════════> from.txt"
wait_until "the cursor kept through the resizes" cursor_is "31 8"
"${TMUX_CMD[@]}" send-keys -t rk Escape
wait_end
expect_eq "exit status after Esc" "$(cat "$WORK/status.txt")" 11
expect_terminal_restored "60x15"

echo "== a job-control shell: Ctrl-Z and Ctrl-\\ are keys that sound the tone"
start_shell "bash --norc --noprofile -i"
type_line "stty -g > before.txt; LANG=C.UTF-8 '$RK'; echo \$? > status.txt; stty -g > after.txt"
wait_form
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' C-z
wait_until "one tone for Ctrl-Z" bells_are 1
"${TMUX_CMD[@]}" send-keys -t rk 'C-\'
wait_until "one tone for Ctrl-\\" bells_are 2
pid=$(rk_pid)
if [ -z "$pid" ] || rk_stopped "$pid"; then fail "Ctrl-Z stopped rk or ended it"; fi
wait_row 8 "    From-file name ════════> from.txt"
wait_until "the cursor back on the field's first cell" cursor_is "29 8"
"${TMUX_CMD[@]}" send-keys -t rk End Home Tab 'to.csv' Tab 'layout.txt' Enter
wait_end
expect_eq "exit status" "$(cat "$WORK/status.txt")" 0
expect_eq "to-file" "$(od -c < "$WORK/to.csv")" "$expected_csv"
expect_terminal_restored "Ctrl-Z and Ctrl-\\ in bash" shell

echo "== a job-control shell: stopped from outside, then fg"
if ! command -v dash >/dev/null 2>&1; then
    echo "SKIP: dash is not installed"
else
    # dash keeps its hands off the terminal modes, so what a stopped rk left is what shows.
    start_shell "dash -i"
    type_line "stty -g > before.txt"
    wait_until "the modes before the run" test -s "$WORK/before.txt"
    type_line "LANG=C.UTF-8 '$RK'"
    wait_form
    "${TMUX_CMD[@]}" send-keys -t rk 'from.txt' IC
    wait_until "the insert cursor" last_shape_is "[2 q"
    pid=$(rk_pid)
    kill -TSTP -- "-$pid"
    wait_until "rk stopped" rk_stopped "$pid"
    wait_for "Stopped"
    expect_eq "modes while stopped" "$(stty -F "$(pane_tty)" -g)" "$(cat "$WORK/before.txt")"
    wait_until "the terminal's own cursor shape while stopped" last_shape_is "[0 q"
    type_line "fg"
    wait_for "Press TAB for next item, ESC to escape, <ENTER> when finished."
    wait_row 8 "    From-file name ════════> from.txt"
    wait_until "the cursor where it was" cursor_is "37 8"
    wait_until "the insert cursor again" last_shape_is "[2 q"
    if stty -F "$(pane_tty)" -a | grep -q ' icanon '; then fail "no raw mode after fg"; fi
    # Still in insert mode: "x" goes in before the blank at the end, Backspace takes it out.
    "${TMUX_CMD[@]}" send-keys -t rk x BSpace Tab 'to.csv' Tab 'layout.txt' Enter
    wait_for "Translation completed, 2 lines written."
    type_line 'echo $? > status.txt; stty -g > after.txt'
    wait_end
    expect_eq "exit status after a stop and fg" "$(cat "$WORK/status.txt")" 0
    expect_eq "to-file" "$(od -c < "$WORK/to.csv")" "$expected_csv"
    expect_terminal_restored "a stop and fg"
fi

echo "== a stop without job control: the system does not stop rk, the form carries on"
start
"${TMUX_CMD[@]}" send-keys -t rk 'abc'
wait_until "the cursor after abc" cursor_is "32 8"
kill -TSTP "$(rk_pid)"
"${TMUX_CMD[@]}" send-keys -t rk 'd'
wait_row 8 "    From-file name ════════> abcd"
if stty -F "$(pane_tty)" -a | grep -q ' icanon '; then fail "no raw mode after the refused stop"; fi
"${TMUX_CMD[@]}" send-keys -t rk Escape
wait_end
expect_eq "exit status after Esc" "$(cat "$WORK/status.txt")" 11
expect_terminal_restored "a refused stop"

echo "== SIGHUP, SIGQUIT and a hang-up"
for signal in HUP:129 QUIT:131; do
    start
    "${TMUX_CMD[@]}" send-keys -t rk IC 'abc'
    wait_until "the insert cursor" last_shape_is "[2 q"
    kill -"${signal%:*}" "$(rk_pid)"
    wait_end
    expect_eq "exit status after SIG${signal%:*}" "$(cat "$WORK/status.txt")" "${signal#*:}"
    expect_terminal_restored "SIG${signal%:*}"
done
start
pid=$(rk_pid)
"${TMUX_CMD[@]}" kill-server
wait_until "no rk left after the window closed" rk_gone "$pid"

echo "== Esc and the rest of its sequence apart: ESCDELAY"
start "" "ESCDELAY=10000"
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' Escape
# The rest of the key comes later, as over a slow link; a wait far longer than 50 ms and
# far shorter than ESCDELAY. Esc alone would end the run.
sleep 0.3
"${TMUX_CMD[@]}" send-keys -t rk '[B'
wait_until "Down moved to the to-file" cursor_is "29 10"
expect_eq "still running" "$(cat "$WORK/status.txt" 2>/dev/null)" ""
# Esc followed by Esc is Esc at once.
"${TMUX_CMD[@]}" send-keys -t rk Escape Escape
wait_end
expect_eq "exit status after Esc" "$(cat "$WORK/status.txt")" 11
expect_terminal_restored "ESCDELAY"

echo "== the Linux console's bell is set back at every exit"
for way in Escape C-c; do
    start "" "TERM=linux"
    "${TMUX_CMD[@]}" send-keys -t rk F1
    wait_until "one tone" bells_are 1
    if ! grep -aqF $'\e[10;600]\e[11;110]\a' "$WORK/raw.log"; then fail "no 600 Hz tone"; fi
    "${TMUX_CMD[@]}" send-keys -t rk "$way"
    wait_end
    wait_until "$way: the bell set back after the last tone" \
        sh -c "tail -c 100 '$WORK/raw.log' | grep -aqF \"\$(printf '\\033[10]\\033[11]')\""
    expect_terminal_restored "the Linux console, $way"
done

echo "== UTF-8 characters: one key and one tone each"
start
"${TMUX_CMD[@]}" send-keys -t rk -l 'é€ü'
wait_until "three tones" bells_are 3
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' Tab 'to.csv' Tab 'layout.txt' Enter
wait_end
expect_eq "exit status" "$(cat "$WORK/status.txt")" 0
expect_eq "to-file" "$(od -c < "$WORK/to.csv")" "$expected_csv"
expect_eq "tones" "$(bells)" 3
expect_terminal_restored "UTF-8 keys"

echo "== fast input: pasted names, and 500 characters pasted into one field"
start
printf 'from.txt\tto.csv\tlayout.txt\r' > "$WORK/paste.txt"
"${TMUX_CMD[@]}" load-buffer "$WORK/paste.txt"
"${TMUX_CMD[@]}" paste-buffer -t rk
wait_end
expect_eq "exit status" "$(cat "$WORK/status.txt")" 0
expect_eq "to-file" "$(od -c < "$WORK/to.csv")" "$expected_csv"
expect_terminal_restored "pasted names"
start
long=$(printf 'abcdefghij%.0s' $(seq 50))
printf '%s\t%s\t%s\r' "$long" 'to.csv' 'layout.txt' > "$WORK/paste.txt"
"${TMUX_CMD[@]}" load-buffer "$WORK/paste.txt"
"${TMUX_CMD[@]}" paste-buffer -t rk
# The whole name is kept; the field left shows its start.
field="${long:0:51}"
# The message line shows the first 70 characters of the message.
wait_for "Can't open (or find) ${field:0:49}"
wait_row 8 "    From-file name ════════> $field"
wait_row 10 "    To-file name ══════════> to.csv"
wait_row 12 "    Instruction-file name ═> layout.txt"
expect_eq "no tone" "$(bells)" 0
"${TMUX_CMD[@]}" send-keys -t rk x
wait_gone "Can't open (or find)"
"${TMUX_CMD[@]}" send-keys -t rk Escape
wait_end
expect_terminal_restored "a long paste"

# A from-file under a path of more than 300 characters, and a home folder of its own.
deep=.
for i in $(seq 12); do deep="$deep/folder-$i-of-a-long-path"; done
mkdir -p "$WORK/$deep" "$WORK/home"
deep="$deep/from.txt"
cp "$WORK/from.txt" "$WORK/$deep"
cp "$WORK/layout.txt" "$WORK/home/lay.ins"
for rows in 25 24; do
    last_row=$((rows - 1))
    echo "== 80x$rows: a name longer than its field scrolls under the cursor"
    start_sized 80 "$rows" "HOME='$WORK/home'"
    wait_form
    rm -f "$WORK/to.csv"
    "${TMUX_CMD[@]}" send-keys -t rk -l "$deep"
    # The cursor on the last cell, after the name; the cells show the name's last 50.
    wait_until "the cursor after the long name" cursor_is "79 8"
    wait_row 8 "    From-file name ════════> ${deep: -50}"
    "${TMUX_CMD[@]}" send-keys -t rk Home
    wait_until "Home to the start of the name" cursor_is "29 8"
    wait_row 8 "    From-file name ════════> ${deep:0:51}"
    # shellcheck disable=SC2046
    "${TMUX_CMD[@]}" send-keys -t rk $(printf 'Right %.0s' $(seq 60))
    wait_until "Right past the last cell" cursor_is "79 8"
    wait_row 8 "    From-file name ════════> ${deep:10:51}"
    "${TMUX_CMD[@]}" send-keys -t rk End
    wait_row 8 "    From-file name ════════> ${deep: -50}"
    wait_until "End after the name" cursor_is "79 8"
    "${TMUX_CMD[@]}" send-keys -t rk Tab
    wait_row 8 "    From-file name ════════> ${deep:0:51}"
    # A name that does not open: the message shows it cut, as ever.
    "${TMUX_CMD[@]}" send-keys -t rk 'to.csv' Tab "$deep.none" Enter
    message="Can't open or find $deep.none - Press <ENTER> to continue."
    wait_row "$last_row" "          ${message:0:70}"
    "${TMUX_CMD[@]}" send-keys -t rk x
    wait_gone "Can't open or find"
    wait_until "the cursor on the first field" cursor_is "29 8"
    # ~/ is the home folder: the instruction-file from there, the long from-file read whole.
    "${TMUX_CMD[@]}" send-keys -t rk Tab Tab End
    # shellcheck disable=SC2046
    "${TMUX_CMD[@]}" send-keys -t rk $(printf 'BSpace %.0s' $(seq 360))
    "${TMUX_CMD[@]}" send-keys -t rk '~/lay.ins' Enter
    wait_end
    expect_eq "exit status" "$(cat "$WORK/status.txt")" 0
    wait_for "Reading $WORK/home/lay.ins for instructions"
    wait_for "Reading ${deep:0:64}..."
    wait_for "Translation completed, 2 lines written."
    expect_eq "to-file" "$(od -c < "$WORK/to.csv")" "$expected_csv"
    expect_terminal_restored "80x$rows: a long name"

    echo "== 80x$rows: ~ alone is the home folder, ~user stays as typed"
    start_sized 80 "$rows" "HOME='$WORK/home'"
    wait_form
    "${TMUX_CMD[@]}" send-keys -t rk '~' Tab 'to.csv' Tab 'layout.txt' Enter
    message="Can't open (or find) $WORK/home - Press <ENTER> to continue."
    wait_row "$last_row" "          ${message:0:70}"
    "${TMUX_CMD[@]}" send-keys -t rk x
    wait_gone "Can't open (or find)"
    "${TMUX_CMD[@]}" send-keys -t rk Home DC '~nobody-here/from.txt' Enter
    message="Can't open (or find) ~nobody-here/from.txt - Press <ENTER> to continue."
    wait_row "$last_row" "          ${message:0:70}"
    "${TMUX_CMD[@]}" send-keys -t rk x
    wait_gone "Can't open (or find)"
    "${TMUX_CMD[@]}" send-keys -t rk Escape
    wait_end
    expect_eq "exit status after Esc" "$(cat "$WORK/status.txt")" 11
    expect_terminal_restored "80x$rows: ~"
done

echo "== a name changed after its file opened: the new file is read"
printf 'Other oo     9.5ZZZR2  \r\n' > "$WORK/other.txt"
start
"${TMUX_CMD[@]}" send-keys -t rk 'from.txt' Tab 'to.csv' Tab 'nosuch.txt' Enter
wait_for "Can't open or find nosuch.txt"
"${TMUX_CMD[@]}" send-keys -t rk x
wait_gone "Can't open or find"
"${TMUX_CMD[@]}" send-keys -t rk 'other.txt' Tab Tab 'layout.txt' Enter
wait_end
expect_eq "exit status" "$(cat "$WORK/status.txt")" 0
wait_for "Reading other.txt..."
wait_for "Translation completed, 1 lines written."
expect_eq "to-file" "$(od -c < "$WORK/to.csv")" \
    "$(printf '"Other",9.5,"   ","R2"\r\n\032' | od -c)"
expect_terminal_restored "a changed from-file name"

echo "== the to-file moved onto a from-file name that was given up"
printf 'Smith xx  $12.50ABCQ1  \r\n' > "$WORK/a.txt"
cp "$WORK/other.txt" "$WORK/b.txt"
start
"${TMUX_CMD[@]}" send-keys -t rk 'a.txt' Tab 'nodir/x' Tab 'layout.txt' Enter
wait_for "Can't create nodir/x"
expect_eq "a.txt while it is the from-file" "$(cat "$WORK/a.txt")" "Smith xx  \$12.50ABCQ1  "$'\r'
"${TMUX_CMD[@]}" send-keys -t rk x
wait_gone "Can't create"
"${TMUX_CMD[@]}" send-keys -t rk 'b' Tab 'a.txt' DC DC Enter
wait_end
expect_eq "exit status" "$(cat "$WORK/status.txt")" 0
wait_for "Reading b.txt..."
wait_for "Translation completed, 1 lines written."
expect_eq "a.txt holds what b.txt gave" "$(od -c < "$WORK/a.txt")" \
    "$(printf '"Other",9.5,"   ","R2"\r\n\032' | od -c)"
expect_eq "b.txt untouched" "$(od -c < "$WORK/b.txt")" "$(od -c < "$WORK/other.txt")"
expect_terminal_restored "the to-file on a given-up from-file"

echo "== the to-file mended to the open from-file"
printf 'Smith xx  $12.50ABCQ1  \r\n' > "$WORK/a.txt"
start
"${TMUX_CMD[@]}" send-keys -t rk 'a.txt' Tab 'nodir/x' Tab 'layout.txt' Enter
wait_for "Can't create nodir/x"
"${TMUX_CMD[@]}" send-keys -t rk x
wait_gone "Can't create"
"${TMUX_CMD[@]}" send-keys -t rk Tab 'a.txt' DC DC Enter
wait_for "Can't create a.txt - Press <ENTER> to continue."
"${TMUX_CMD[@]}" send-keys -t rk x
wait_gone "Can't create"
"${TMUX_CMD[@]}" send-keys -t rk Escape
wait_end
expect_eq "exit status" "$(cat "$WORK/status.txt")" 11
expect_eq "a.txt untouched" "$(od -c < "$WORK/a.txt")" \
    "$(printf 'Smith xx  $12.50ABCQ1  \r\n' | od -c)"
expect_terminal_restored "the to-file on the open from-file"

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "all form checks passed"
