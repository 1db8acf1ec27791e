#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage errors of the desktop program, without a display: exit code 2,
# what is wrong on the first line of standard error, the usage after it,
# nothing on standard output, no window.
# Usage: program_usage_test.sh PATH/TO/quentra
set -uo pipefail

quentra=$1
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
    [ -s "$work/stdout" ] && problems+=("something on standard output")
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok: $what"
    else
        echo "FAIL: $what: ${problems[*]}"
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ]
