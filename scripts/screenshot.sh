#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshot: the real window, on Xvfb with the openbox
# window manager, after converting samples/clinic-record.not from its own
# folder, driven by keyboard with xdotool and captured with ImageMagick.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default docs/window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-docs/window.png}")
scripts/install-deps.sh xvfb openbox xdotool imagemagick fonts-liberation2
cmake --build build -j2 --target quentra >/dev/null

. scripts/x-display.sh
program=
trap '[ -z "$program" ] || kill "$program" 2>/dev/null || true; x_display_stop; rm -f "$root/samples/clinic-record.not.txt"' EXIT
x_display_start
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
x_display_manager_start

# Waits until the window with the keyboard focus has the given caption.
active() {
    for _ in $(seq 100); do
        [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    echo "\"$1\" did not come up" >&2
    exit 1
}

(cd samples && exec "$root/build/app/quentra" clinic-record.not) >/dev/null 2>&1 &
program=$!
active "Quentra 1.0"
window=$(xdotool getwindowfocus)
xdotool key alt+o
active "output file"
xdotool key Escape # accepts the proposed name
active "Quentra 1.0"
xdotool key alt+s
for _ in $(seq 100); do [ -s samples/clinic-record.not.txt ] && break || sleep 0.1; done
sleep 1
mkdir -p "$(dirname "$out")"
import -frame -window "$window" "$out"
xdotool key alt+e
echo "$out"
