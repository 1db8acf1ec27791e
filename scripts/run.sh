#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the desktop program needs and is missing, builds only the
# program (in build-run/, without the tests), and starts it.
# Usage: scripts/run.sh [NOTESFILE | --help | --version]
set -euo pipefail
here=$PWD # a notes file's name is taken from where the script was started
root=$(cd "$(dirname "$0")/.." && pwd)

needs_display=yes
case "${1:-}" in --help | --version) needs_display="" ;; esac
if [ -n "$needs_display" ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    # Told before the build, which takes minutes; the program tells the
    # same itself when started without a display.
    cat >&2 <<'EOF'
Quentra is a desktop program and needs a display, but none is set
(DISPLAY and WAYLAND_DISPLAY are empty). Start it from a desktop session,
over SSH with X forwarding (ssh -X), or on a virtual display with xvfb-run
(from Debian's package xvfb), where it runs unseen, for scripted use:

    xvfb-run -a scripts/run.sh [NOTESFILE]

(quentra-convert, the command-line converter, needs no display.)
EOF
    if [ -t 0 ] && [ -t 2 ]; then
        printf 'Install xvfb if missing and start Quentra on a virtual display now? [y/N] ' >&2
        read -r answer || answer=""
        case "$answer" in
        [yY]*)
            "$root/scripts/install-deps.sh" xvfb xauth
            exec xvfb-run -a "$0" "$@"
            ;;
        esac
    fi
    exit 1
fi

cd "$root"
# The compiler, CMake, Qt's widgets and the window's fonts; xlsx, dta and
# sav (the converter's) are built only where their libraries are found.
scripts/install-deps.sh cmake ninja-build g++ qt6-base-dev libgl-dev fonts-liberation2
cmake -S . -B build-run -G Ninja -DQUENTRA_TESTS=OFF >/dev/null
cmake --build build-run --target quentra -j2
cd "$here"
exec "$root/build-run/app/quentra" "$@"
