#!/usr/bin/env bash
# Takes the README's screenshot of the Windows window: quentra.exe under
# Wine on Xvfb with openbox, after a conversion of a sample chosen by
# keyboard on the real file dialogs (the walk-through of the Windows
# tests), captured with ImageMagick.
# Usage: scripts/screenshot-windows.sh [OUTPUT.png]   (default docs/window-windows.png)
# Needs build-win/ (scripts/test-windows.sh makes it) and the Linux build
# in build/ or in the folder that QUENTRA_LINUX_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window-windows.png}
scripts/install-deps.sh wine wine64 xvfb xauth openbox xdotool imagemagick fonts-wine
cmake --build build-win -j2 --target quentra >/dev/null
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$PWD/build-win/wine} WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 || true
wineserver -w

work=$(mktemp -d)
xserver=
manager=
trap '[ -z "$manager" ] || kill $manager; [ -z "$xserver" ] || kill $xserver; wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xserver=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=:$(cat "$work/display")
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
sleep 1
tests/win32_e2e.sh build-win/win32/quentra.exe "${QUENTRA_LINUX_BUILD:-build}/cli/quentra-convert" \
    samples/clinic-record.not "$out"
echo "$out"
