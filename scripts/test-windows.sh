#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the conversion library, quentra.exe (the Win32 window),
# quentra-convert.exe and the unit tests for 64-bit Windows with MinGW-w64,
# runs the tests under Wine (the window's on an Xvfb display), drives
# quentra.exe by keyboard on the real file dialogs, and converts every
# sample and fixture with both builds, comparing the outputs byte for byte.
# Needs the Linux build in build/ (scripts/test.sh makes it), or in the
# folder that QUENTRA_LINUX_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++-mingw-w64-x86-64 wine wine64 googletest cmake ninja-build \
    xvfb xauth openbox xdotool fonts-wine
linux=${QUENTRA_LINUX_BUILD:-build}/cli/quentra-convert
[ -x "$linux" ] || { echo "no Linux build of quentra-convert at $linux: run scripts/test.sh first" >&2; exit 1; }

cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUENTRA_GUI=ON
cmake --build build-win -j2

. scripts/wine-display.sh
wine_prefix_ready
work=$(mktemp -d)
trap 'wine_display_stop; rm -rf "$work"' EXIT
# The window's tests run without a window manager, the keyboard
# walk-through with openbox.
x_display_start
ctest --test-dir build-win --output-on-failure --timeout 300
x_display_manager_start
timeout 300 tests/win32_e2e.sh build-win/win32/quentra.exe "$linux" samples/clinic-record.not

same=0
differ=0
for notes in samples/*.not tests/fixtures/*.not tests/fuzz/regressions/*; do
    [ -f "$notes" ] || continue
    name=$(basename "$notes")
    set +e
    "$linux" -o "$work/$name.linux" "$notes" >"$work/$name.linux.out" 2>&1
    linux_status=$?
    wine build-win/cli/quentra-convert.exe -o "$work/$name.windows" "$notes" >"$work/$name.windows.out" 2>&1
    windows_status=$?
    set -e
    ok=1
    [ "$linux_status" -eq "$windows_status" ] || ok=0
    # The files must not differ at all; the console writes CR LF on Windows.
    if [ -e "$work/$name.linux" ] || [ -e "$work/$name.windows" ]; then
        cmp -s "$work/$name.linux" "$work/$name.windows" || ok=0
    fi
    diff -q <(tr -d '\r' <"$work/$name.linux.out") <(tr -d '\r' <"$work/$name.windows.out") >/dev/null || ok=0
    if [ "$ok" -eq 1 ]; then
        same=$((same + 1))
    else
        differ=$((differ + 1))
        echo "DIFFERS: $notes (exit $linux_status on Linux, $windows_status on Windows)"
    fi
done
echo "windows: $same passed, $differ failed"
[ "$differ" -eq 0 ]
