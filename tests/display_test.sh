#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop program on a real X display: Xvfb with the openbox window
# manager, driven with xdotool as a user would, by keyboard and by mouse;
# then by keyboard once more without a window manager.
# Every step must show its dialog or box, leave nothing open behind it
# (no dialog, no popup) and hand the next key or click to the window; each
# conversion must write what quentra-convert writes, byte for byte.
# Usage: display_test.sh QUENTRA QUENTRA_CONVERT NOTESFILE
# Exit status 77 (skipped) when Xvfb, openbox or xdotool is missing.
set -uo pipefail
here=$(dirname "$(readlink -f "$0")") # the test scripts' folder

quentra=$(readlink -f "$1") convert=$(readlink -f "$2") notes=$(readlink -f "$3")
wait_s=${QUENTRA_DISPLAY_WAIT:-20} # per step; sanitizer builds start slowly
limit_s=${QUENTRA_DISPLAY_LIMIT:-240} # the whole test

for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 77
    fi
done

# Never hang: the whole test ends after limit_s seconds whatever happens.
if [ -z "${QUENTRA_DISPLAY_TIMED:-}" ]; then
    export QUENTRA_DISPLAY_TIMED=1
    exec timeout --kill-after=10 "$limit_s" bash "$0" "$@"
fi
# Sanitizer builds: leaks inside system libraries are not the program's.
export LSAN_OPTIONS="suppressions=$(dirname "$(readlink -f "$0")")/display_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

step="start"
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "${QUENTRA_DISPLAY_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL at \"$step\": not done after $limit_s s"; exit 1' TERM

fail() {
    echo "FAIL at \"$step\": $*"
    echo "focus: $(xdotool getwindowfocus getwindowname 2>/dev/null || echo none)"
    for log in quentra openbox; do
        [ -s "$work/$log.log" ] && sed "s/^/$log: /" "$work/$log.log"
    done
    if command -v import >/dev/null && [ -n "${QUENTRA_DISPLAY_SHOTS:-}" ]; then
        import -window root "$QUENTRA_DISPLAY_SHOTS/failure.png" 2>/dev/null &&
            echo "screen: $QUENTRA_DISPLAY_SHOTS/failure.png"
    fi
    exit 1
}

# Polls `condition` every 0.1 s until it holds, or fails after wait_s.
until_true() {
    local what=$1
    shift
    local tries=$((wait_s * 10))
    until "$@"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || fail "$what"
        sleep 0.1
    done
}

# The window with the keyboard focus has this caption.
active_is() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ]; }
# A window manager is at work: it tells the number of desktops.
wm_ready() { xdotool get_num_desktops >/dev/null 2>&1; }
no_wm() { ! wm_ready; }
display_answers() { xdotool getmouselocation >/dev/null 2>&1; }

# start_server READY LOG COMMAND...: runs COMMAND in the background until
# READY holds, within 10 s; a start that fails (a busy machine) is tried
# twice more.
start_server() {
    local ready=$1 log=$2
    shift 2
    local attempt tries
    for attempt in 1 2 3; do
        "$@" >"$log" 2>&1 &
        server=$!
        pids+=("$server")
        for ((tries = 100; tries > 0; tries--)); do
            "$ready" && return 0
            kill -0 "$server" 2>/dev/null || break
            sleep 0.1
        done
        echo "note: $1 did not start ($(tr '\n' ' ' <"$log")); again"
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    done
    fail "$1 did not start"
}

display_known() {
    [ -s "$work/display" ] || return 1
    export DISPLAY=":$(head -n1 "$work/display")"
    display_answers
}
xvfb() { exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display"; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY # the tests' offscreen platform is not this one
start_server display_known "$work/xvfb.log" xvfb
start_server wm_ready "$work/openbox.log" openbox --sm-disable
openbox=$server

# The only window of the program on screen is the main window.
alone() { [ "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null)" = "$main" ]; }
# More windows than the main window and one dialog: the completer's list.
popup_up() { [ "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)" -ge 3 ]; }

# Starts the program in the work folder with the given arguments.
start() {
    step="$pass: start quentra $*"
    (cd "$work" && exec "$quentra" "$@") >"$work/quentra.log" 2>&1 &
    app=$!
    pids+=("$app")
    until_true "the main window did not become active" active_is "Quentra 1.0"
    main=$(xdotool getwindowfocus)
}

# One step: `action`, after which the window `opens` must be the active one.
expect() {
    local opens=$1
    shift
    "$@"
    until_true "\"$opens\" did not come up" active_is "$opens"
}

# Back in the main window, with nothing left open.
back() {
    until_true "the main window is not active again" active_is "Quentra 1.0"
    until_true "something stayed open beside the main window" alone
}

# Types a file name into the open dialog, as a user would; waits for the
# name completer's list, which appears as the name is typed.
type_name() {
    xdotool type --delay 30 "$1"
    local tries=30
    until popup_up || [ $tries -eq 0 ]; do
        tries=$((tries - 1))
        sleep 0.1
    done
    sleep 0.3
}

# Ends the program with `action`; it must exit with status 0.
finish() {
    "$@"
    local tries=$((wait_s * 10))
    while kill -0 "$app" 2>/dev/null; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || fail "the program did not end"
        sleep 0.1
    done
    wait "$app"
    local status=$?
    [ $status -eq 0 ] || fail "the program ended with status $status"
}

# The output must be the converter's, byte for byte.
converted() {
    local name=$1
    step="compare $name.txt"
    "$convert" -o "$work/expected-$name.txt" "$work/$name" >/dev/null || fail "quentra-convert failed"
    local tries=$((wait_s * 10))
    until cmp -s "$work/expected-$name.txt" "$work/$name.txt"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || fail "$name.txt differs from quentra-convert's output"
        sleep 0.1
    done
    echo "ok: $name.txt equals quentra-convert's output"
}

click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }

# With the notes file NAME taken: the proposed output name accepted and the
# conversion started, by keyboard.
keyboard_output_and_conversion() {
    step="Alt+O"
    expect "output file" xdotool key alt+o
    step="Escape accepts the proposed name"
    xdotool key Escape
    back
    step="Alt+S"
    xdotool key alt+s
    converted "$1"
    back
}

# The whole road by keyboard, from the start, for the notes file NAME.
keyboard_path() {
    start
    step="Alt+O before a notes file"
    expect "Quentra" xdotool key alt+o
    step="Return closes the box"
    xdotool key Return
    back
    step="Alt+N"
    expect "read EpiData .not file" xdotool key alt+n
    step="typed name and Return"
    type_name "$work/$1"
    xdotool key Return
    back
    keyboard_output_and_conversion "$1"
    step="Alt+E"
    finish xdotool key alt+e
}

# The same cells as quentra-convert -f xlsx, read back by openpyxl.
python=$(command -v /usr/bin/python3 || command -v python3)
workbook_converted() {
    local name=$1
    step="compare $name.xlsx"
    local tries=$((wait_s * 10))
    until [ -s "$work/$name.xlsx" ]; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || fail "no $name.xlsx written"
        sleep 0.1
    done
    sleep 0.5
    [ "$(head -c 2 "$work/$name.xlsx")" = "PK" ] || fail "$name.xlsx is no workbook"

    if ! "$python" -c "import openpyxl" 2>/dev/null; then
        echo "SKIPPED: openpyxl is not installed; $name.xlsx not compared"
        return 0
    fi
    "$convert" -f xlsx -o "$work/expected-$name.xlsx" "$work/$name.not" >/dev/null || fail "quentra-convert -f xlsx failed"
    "$python" "$here/same_workbook_cells.py" "$work/expected-$name.xlsx" "$work/$name.xlsx" || fail "$name.xlsx differs from quentra-convert -f xlsx"
    echo "ok: $name.xlsx has the cells of quentra-convert -f xlsx"
}

# The keyboard road to a workbook: the output name typed with ".xlsx".
keyboard_workbook_path() {
    start
    step="Alt+N"
    expect "read EpiData .not file" xdotool key alt+n
    step="typed name and Return"
    type_name "$work/$1.not"
    xdotool key Return
    back
    step="Alt+O"
    expect "output file" xdotool key alt+o
    if command -v import >/dev/null && [ -n "${QUENTRA_DISPLAY_SHOTS:-}" ]; then
        sleep 0.5
        import -window root "$QUENTRA_DISPLAY_SHOTS/save-dialog.png" 2>/dev/null &&
            echo "screen: $QUENTRA_DISPLAY_SHOTS/save-dialog.png"
    fi
    step="typed name ending in .xlsx and Return"
    xdotool key ctrl+a
    type_name "$work/$1.xlsx"
    xdotool key Return
    back
    step="Alt+S"
    xdotool key alt+s
    workbook_converted "$1"
    back
    step="Alt+E"
    finish xdotool key alt+e
}

cp "$notes" "$work/keys.not"
cp "$notes" "$work/book.not"
cp "$notes" "$work/mouse.not"
cp "$notes" "$work/argument.not"
cp "$notes" "$work/alone.not"

pass="keyboard"
echo "== $pass"
keyboard_path keys.not

pass="keyboard, to an Excel workbook"
echo "== $pass"
keyboard_workbook_path book

pass="mouse"
echo "== $pass"
start
step="click on EpiData notes file"
expect "read EpiData .not file" click 81 73
step="typed name and Return"
type_name "$work/mouse.not"
xdotool key Return
back
step="click on Output file"
expect "output file" click 81 118
step="Return confirms the proposed name"
xdotool key Return
back
step="click on Start conversion"
click 96 332
converted mouse.not
back
step="click on Exit"
finish click 240 332

pass="a notes file named on the command line"
echo "== $pass"
start argument.not
keyboard_output_and_conversion argument.not
step="Alt+F4"
finish xdotool key alt+F4

pass="keyboard, without a window manager"
echo "== $pass"
kill "$openbox"
wait "$openbox" 2>/dev/null
until_true "openbox did not leave" no_wm
keyboard_path alone.not

echo "PASS"
