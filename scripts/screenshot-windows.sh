#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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
. scripts/wine-display.sh
wine_prefix_ready
trap wine_display_stop EXIT
x_display_start
x_display_manager_start
tests/win32_e2e.sh build-win/win32/quentra.exe "${QUENTRA_LINUX_BUILD:-build}/cli/quentra-convert" \
    samples/clinic-record.not "$out"
echo "$out"
