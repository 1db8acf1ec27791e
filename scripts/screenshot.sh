#!/usr/bin/env bash
# Takes the README's screenshot: the real window under Xvfb after a
# conversion of a sample, driven with xdotool, captured with ImageMagick.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default docs/window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window.png}
scripts/install-deps.sh xvfb xdotool imagemagick xauth
cmake --build build -j2 --target quentra >/dev/null

export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 2
cp samples/clinic-record.not "$work/"
(cd "$work" && exec "$OLDPWD/build/app/quentra") >/dev/null 2>&1 &
sleep 1.5
# Without a window manager the keyboard follows the pointer.
xdotool mousemove 216 253 click 1 # EpiData notes file
sleep 2
xdotool type --delay 10 "$work/clinic-record.not"
xdotool key Escape # the name completer's list
xdotool key Return
sleep 2
# The focused button takes Return: Output file, then the save dialog's
# proposed name, then Start conversion.
xdotool mousemove 531 400 key Return
sleep 2
xdotool key Return
sleep 2
xdotool key Return
sleep 2
mkdir -p "$(dirname "$out")"
import -window root -crop 792x369+135+168 +repage "$out"
kill %2 2>/dev/null || true
echo "$out"
