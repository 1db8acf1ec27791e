#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage errors of the desktop program, without a display: exit code 2,
# what is wrong on the first line of standard error, the usage after it,
# nothing on standard output, no window. Then a notes file with no display
# to open, or one that cannot be opened: exit code 1 (not Qt's abort), the
# reason on the first line, how to get a display after it.
# Usage: program_usage_test.sh PATH/TO/quentra
set -uo pipefail

quentra=$1
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Says how the run named WHAT went, from the problems found with it and
# whether anything went to standard output.
reported() { # WHAT
    [ -s "$work/stdout" ] && problems+=("something on standard output")
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: ${problems[*]}"
        failures=$((failures + 1))
    fi
}

# arguments (one a line, separated by "|") and the first line expected
cases=(
    "-x|quentra: unknown option: -x"
    "--bogus|quentra: unknown option: --bogus"
    "--style=fusion|--bogus=1|quentra: unknown option: --bogus=1"
    "a.not|b.not|quentra: a second notes file: b.not"
    "--|a.not|b.not|quentra: a second notes file: b.not"
    "--||quentra: an empty notes file name"
    "|quentra: an empty notes file name"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r -a fields <<<"$entry"
    expected=${fields[-1]}
    unset 'fields[-1]'
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 30 "$quentra" "${fields[@]}" \
        >"$work/stdout" 2>"$work/stderr"
    status=$?
    what="quentra ${fields[*]}"
    problems=()
    [ "$status" -eq 2 ] || problems+=("exit code $status, not 2")
    [ "$(head -n1 "$work/stderr")" = "$expected" ] || problems+=("first line \"$(head -n1 "$work/stderr")\"")
    [ "$(sed -n 2p "$work/stderr")" = "Usage: quentra [NOTESFILE]" ] || problems+=("no usage after it")
    reported "$what"
done

# environment (NAME=VALUE, blank-separated), arguments ("|"-separated) and
# the first line expected. Display :4999 has no server (no X server takes
# display numbers that high here), so Qt cannot open it.
empty="there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY are empty)."
gone="the display could not be opened to show the window on."
no_display_cases=(
    "QT_QPA_PLATFORM=#x.not#quentra: $empty"
    "QT_QPA_PLATFORM=xcb#x.not#quentra: $empty"
    "QT_QPA_PLATFORM=#-platform|xcb|x.not#quentra: $empty"
    "QT_QPA_PLATFORM=#--|x.not#quentra: $empty"
    "QT_QPA_PLATFORM=#-style|fusion#quentra: $empty"
    "QT_QPA_PLATFORM=xcb DISPLAY=:4999#x.not#quentra: $gone"
    "QT_QPA_PLATFORM=#-display|:4999|x.not#quentra: $gone"
)
for entry in "${no_display_cases[@]}"; do
    IFS='#' read -r environment arguments expected <<<"$entry"
    IFS='|' read -r -a fields <<<"$arguments"
    # shellcheck disable=SC2086 # the blank-separated assignments
    env -u DISPLAY -u WAYLAND_DISPLAY $environment timeout 30 "$quentra" "${fields[@]}" \
        >"$work/stdout" 2>"$work/stderr"
    status=$?
    what="$environment quentra ${fields[*]}"
    problems=()
    [ "$status" -eq 1 ] || problems+=("exit code $status, not 1")
    [ "$(head -n1 "$work/stderr")" = "$expected" ] || problems+=("first line \"$(head -n1 "$work/stderr")\"")
    grep -q "xvfb-run -a quentra NOTESFILE" "$work/stderr" || problems+=("no way to a display told")
    reported "$what"
done
[ $failures -eq 0 ]
