#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quentra.exe under Wine, driven by keyboard on the system's real file
# dialogs as a new user would: Alt+O (a message box: no notes file yet) and
# Enter, Alt+N, the notes file's path typed and Enter, Alt+O, Escape (the
# proposed output file), Alt+S, Tab to the summary, Shift+F10 and the menu
# key with Enter (Copy, read back with xclip), Alt+E. The output must
# equal the Linux build's byte for byte, and the program must end with 0.
# Then Alt+N, the path and Enter, Alt+O, a name ending in .xlsx and Enter,
# Alt+S, Alt+E: the workbook must have the cells of quentra-convert -f xlsx.
# Then names beyond the ANSI code page: started on Ωstudy.not (named on the
# command line, in a folder named in Greek, Cyrillic, Chinese and with an
# emoji) beside Ostudy.not, its look-alike, Alt+O, Escape, Alt+S, Alt+E:
# Ωstudy.not.txt holds Ωstudy.not's rows and Ostudy.not.txt is not
# written; again to a workbook, the name's extension typed over in the save
# dialog; and a notes file at a path of over 300 characters, whose save
# dialog opens or says it cannot, converted.
# Usage: tests/win32_e2e.sh QUENTRA_EXE LINUX_QUENTRA_CONVERT NOTES_FILE [SCREENSHOT.png]
# Needs DISPLAY with a window manager (openbox) and a ready Wine prefix.
# With SCREENSHOT, the notes file is put in C:\Data and the window is
# captured after the conversion.
set -euo pipefail
here=$(dirname "$(readlink -f "$0")") # the test scripts' folder
exe=$(realpath "$1")
linux_convert=$(realpath "$2")
notes_source=$(realpath "$3")
screenshot=${4:+$(realpath -m "$4")}

work=$(mktemp -d)
folder=$work
if [ -n "$screenshot" ]; then
    folder=${WINEPREFIX:-$HOME/.wine}/drive_c/Data
    mkdir "$folder"
fi
program=
cleanup() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    rm -rf "$work"
    [ "$folder" = "$work" ] || rm -rf "$folder"
}
trap cleanup EXIT
fail() {
    echo "win32 e2e: $*" >&2
    [ ! -s "$work/wine.log" ] || sed 's/^/wine: /' "$work/wine.log" >&2
    exit 1
}

name=$(basename "$notes_source")
cp "$notes_source" "$folder/$name"
"$linux_convert" -o "$work/expected.txt" "$folder/$name" >/dev/null
notes=$(winepath -w "$folder/$name")
output=$folder/$name.txt

# Waits for a window of that exact title to appear (or, with "gone", to
# disappear); prints its id.
window() {
    local title=$1 state=${2:-up} id deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -1 || true)
        if [ "$state" = up ] && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        if [ "$state" = gone ] && [ -z "$id" ]; then
            return 0
        fi
        sleep 0.1
    done
    fail "window \"$title\" not $state after 30 s"
}
# Presses keys in the window once it has the keyboard.
keys() {
    local id=$1
    shift
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key --clearmodifiers "$@"
}

# Starts quentra.exe in FOLDER with the arguments after it; sets $program
# and $main.
start() {
    local in=$1
    shift
    (cd "$in" && exec wine "$exe" "$@" 2>"$work/wine.log") &
    program=$!
    main=$(window 'Quentra 1\.0')
}
# Waits up to 30 s until FILE holds something; fails with WHAT if not.
written() { # FILE WHAT
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "$2"
}
# Alt+S, until FILE is written, and Alt+E, until the program has ended
# with 0.
convert_and_exit() {
    local file=$1
    keys "$main" alt+s
    written "$file" "no $(basename "$file") after Start conversion"
    sleep 0.5
    keys "$main" alt+e
    window 'Quentra 1\.0' gone
    wait "$program" || fail "exit code $? after writing $(basename "$file")"
    program=
}

# Alt+N, the notes file's name typed into the open dialog, and Return.
choose_notes_by_keyboard() {
    keys "$main" alt+n
    open=$(window 'read EpiData \.not file')
    xdotool windowactivate --sync "$open" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool type --delay 20 "$notes"
    xdotool key Return
    window 'read EpiData \.not file' gone
}

(cd "$folder" && exec wine "$exe" 2>"$work/wine.log") &
program=$!
main=$(window 'Quentra 1\.0')

# The output file before any notes file: a message box, closed with Enter.
keys "$main" alt+o
box=$(window 'Quentra')
keys "$box" Return
window 'Quentra' gone

choose_notes_by_keyboard

keys "$main" alt+o
save=$(window 'output file')
keys "$save" Escape
window 'output file' gone

keys "$main" alt+s
written "$output" "no output file after Start conversion"
sleep 0.5
if [ -n "$screenshot" ]; then
    mkdir -p "$(dirname "$screenshot")"
    import -frame -window "$main" "$screenshot"
fi
# The summary by keyboard: Tab after Exit reaches it; Shift+F10 and the
# menu key open its menu, whose Copy (Down, Enter) puts the summary on the
# clipboard; the focus stays on it.
if command -v xclip >/dev/null; then
    keys "$main" Tab
    for menu_key in shift+F10 Menu; do
        printf before | xclip -selection clipboard -i
        keys "$main" "$menu_key"
        sleep 0.5
        # A menu opened from the keyboard has no entry chosen yet: Down.
        xdotool key Down Return
        copied=
        for _ in $(seq 50); do
            copied=$(xclip -selection clipboard -o 2>/dev/null || true)
            [ "$copied" != before ] && break
            sleep 0.1
        done
        grep -q 'EpiData .rec-file: ' <<<"$copied" || fail "$menu_key and Enter on the summary copied no summary: $copied"
    done
    echo "win32 e2e: Tab reached the summary, Shift+F10 and the menu key opened its menu, Copy copied it"
else
    echo "win32 e2e: SKIPPED the summary's menu by keyboard: xclip is not installed"
fi
keys "$main" alt+e

status=0
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the program did not end after Alt+E"
wait "$program" || status=$?
program=
[ "$status" -eq 0 ] || fail "exit code $status"
cmp "$work/expected.txt" "$output" || fail "the output differs from the Linux build's"
echo "win32 e2e: keyboard path converted $name like the Linux build, exit code 0"

# Once more to a workbook: the output name typed with ".xlsx". A build
# made without the format libraries (configured without
# QUENTRA_THIRD_PARTY_DIR) writes no workbook: only there is this skipped.
cache=$(dirname "$exe")/../CMakeCache.txt
books=yes
if [ -f "$cache" ] && ! grep -q '^QUENTRA_THIRD_PARTY_DIR:[A-Z]*=.' "$cache"; then
    echo "win32 e2e: SKIPPED the workbooks: the build was made without the format libraries"
    books=no
fi
python=$(command -v /usr/bin/python3 || command -v python3)
if [ "$books" = yes ]; then
    book=$folder/book.xlsx
    (cd "$folder" && exec wine "$exe" 2>"$work/wine.log") &
    program=$!
    main=$(window 'Quentra 1\.0')
    choose_notes_by_keyboard
    keys "$main" alt+o
    save=$(window 'output file')
    xdotool windowactivate --sync "$save" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 20 "$(winepath -w "$book")"
    xdotool key Return
    window 'output file' gone
    keys "$main" alt+s
    written "$book" "no workbook after Start conversion"
    sleep 0.5
    keys "$main" alt+e
    window 'Quentra 1\.0' gone
    wait "$program" || fail "exit code $? after the workbook"
    program=
    [ "$(head -c 2 "$book")" = "PK" ] || fail "book.xlsx is no workbook"
    if ! "$python" -c "import openpyxl" 2>/dev/null; then
        echo "win32 e2e: SKIPPED the workbook's cells: openpyxl is not installed"
    else
        "$linux_convert" -f xlsx -o "$work/expected.xlsx" "$folder/$name" >/dev/null
        "$python" "$here/same_workbook_cells.py" "$work/expected.xlsx" "$book" || fail "the workbook differs from quentra-convert -f xlsx"
        echo "win32 e2e: the workbook has the cells of quentra-convert -f xlsx"
    fi
fi

# The look-alike trap, in a folder named in four scripts.
scripts=$work/$'\xce\x94\xce\xb5\xce\xb4\xce\xbf\xce\xbc\xce\xad\xce\xbd\xce\xb1 \xd0\x94\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5 \xe6\x95\xb0\xe6\x8d\xae \xf0\x9f\x93\x8b'
mkdir "$scripts"
omega=$'\xce\xa9study.not'
cp "$notes_source" "$scripts/$omega"
cp "$here/fixtures/example2.not" "$scripts/Ostudy.not"
"$linux_convert" -o "$work/omega.txt" "$scripts/$omega" >/dev/null
start "$scripts" "$omega"
keys "$main" alt+o
save=$(window 'output file')
keys "$save" Escape
window 'output file' gone
convert_and_exit "$scripts/$omega.txt"
cmp "$work/omega.txt" "$scripts/$omega.txt" || fail "$omega.txt does not hold $omega's notes"
[ ! -e "$scripts/Ostudy.not.txt" ] || fail "Ostudy.not.txt written for $omega"
echo "win32 e2e: $omega converted, its look-alike Ostudy.not left alone"

# To a workbook there, by keyboard: ".txt" of the proposal typed over.
if [ "$books" = yes ] && "$python" -c "import openpyxl" 2>/dev/null; then
    start "$scripts" "$omega"
    keys "$main" alt+o
    save=$(window 'output file')
    xdotool windowactivate --sync "$save" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key End BackSpace BackSpace BackSpace
    xdotool type --delay 20 xlsx
    xdotool key Return
    window 'output file' gone
    convert_and_exit "$scripts/$omega.xlsx"
    "$linux_convert" -f xlsx -o "$work/omega.xlsx" "$scripts/$omega" >/dev/null
    "$python" "$here/same_workbook_cells.py" "$work/omega.xlsx" "$scripts/$omega.xlsx" ||
        fail "$omega.xlsx differs from quentra-convert -f xlsx"
    ls -a "$scripts" | grep -q '^\.quentra-' && fail "a temporary file left beside $omega.xlsx"
    echo "win32 e2e: $omega.xlsx has the cells of quentra-convert -f xlsx"
fi

# A path of over 300 characters: the save dialog opens on it, or says it
# cannot (a message box) and the proposal is kept; either way Escape or
# Enter, and the conversion writes beside the notes file.
long=$work/$(printf 'a%.0s' {1..100})/$(printf 'b%.0s' {1..100})/$(printf 'c%.0s' {1..100})
mkdir -p "$long"
cp "$notes_source" "$long/$name"
"$linux_convert" -o "$work/long.txt" "$long/$name" >/dev/null
# The Linux path: Wine takes "/x" as the root of the current drive, which
# maps "/"; winepath cuts its answer at 260 characters.
start "$work" "$long/$name"
keys "$main" alt+o
deadline=$((SECONDS + 30))
answered=
while [ "$SECONDS" -lt "$deadline" ] && [ -z "$answered" ]; do
    if id=$(xdotool search --onlyvisible --name '^output file$' 2>/dev/null | head -1) && [ -n "$id" ]; then
        keys "$id" Escape
        window 'output file' gone
        answered="the save dialog opened on it"
    elif id=$(xdotool search --onlyvisible --name '^Quentra$' 2>/dev/null | head -1) && [ -n "$id" ]; then
        keys "$id" Return
        window 'Quentra' gone
        answered="the window said the save dialog cannot show it"
    fi
    sleep 0.1
done
[ -n "$answered" ] || fail "neither a save dialog nor a message for the long path"
convert_and_exit "$long/$name.txt"
cmp "$work/long.txt" "$long/$name.txt" || fail "the output at ${#long} characters differs from the Linux build's"
echo "win32 e2e: a notes file at ${#long} characters converted ($answered)"
