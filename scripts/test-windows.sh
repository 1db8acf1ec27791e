#!/usr/bin/env bash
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
export WINEDEBUG=-all
linux=${QUENTRA_LINUX_BUILD:-build}/cli/quentra-convert
[ -x "$linux" ] || { echo "no Linux build of quentra-convert at $linux: run scripts/test.sh first" >&2; exit 1; }

cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUENTRA_GUI=ON
cmake --build build-win -j2

# A Wine prefix of this build's own. A fresh one takes a while to set up
# (wineboot); it is done here, before any test, without the offers to
# install Mono and Gecko, which nothing here needs.
export WINEPREFIX=${WINEPREFIX:-$PWD/build-win/wine}
export WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 || true
wineserver -w

# An X server for the window: its tests run without a window manager, the
# keyboard walk-through with openbox.
xserver=
manager=
stop_x() {
    [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
    [ -z "$xserver" ] || kill "$xserver" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
}
work=$(mktemp -d)
trap 'stop_x; rm -rf "$work"' EXIT
display_file=$work/display
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xserver=$!
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
export DISPLAY=:$(cat "$display_file")
rm -f "$display_file"

ctest --test-dir build-win --output-on-failure --timeout 300

openbox --sm-disable >/dev/null 2>&1 &
manager=$!
sleep 1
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
