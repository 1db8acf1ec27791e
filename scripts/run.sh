#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts the desktop program.
# Usage: scripts/run.sh [NOTESFILE | --help | --version]
set -euo pipefail
here=$PWD # a notes file's name is taken from where the script was started
root=$(cd "$(dirname "$0")/.." && pwd)

needs_display=yes
case "${1:-}" in --help | --version) needs_display="" ;; esac
if [ -n "$needs_display" ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<'EOF'
Quentra is a desktop program and needs a display, but none is set
(DISPLAY and WAYLAND_DISPLAY are empty). Start it from a desktop session,
over SSH with X forwarding (ssh -X), or on a virtual display:

    xvfb-run -a scripts/run.sh

(xvfb-run comes with Debian's package xvfb.)
EOF
    exit 1
fi

cd "$root"
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j2
cd "$here"
exec "$root/build/app/quentra" "$@"
