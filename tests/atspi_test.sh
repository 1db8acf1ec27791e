#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Qt window through AT-SPI, as a screen reader reads it (atspi_test.py):
# on an Xvfb screen of 1280x1024 with openbox, in a private D-Bus session
# of its own (dbus-run-session), where the accessibility bus is started and
# switched on as a desktop session does it. Runs as root too (CI).
# Usage: atspi_test.sh PYTHON3 QUENTRA NOTESFILE SUMMARY
# Exit status 77 (skipped) when a tool it needs is missing.
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
python=$1 quentra=$(readlink -f "$2") notes=$(readlink -f "$3") summary=$(readlink -f "$4")

# Each tool with the Debian package that has it.
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool xprop:x11-utils dbus-run-session:dbus-bin \
    dbus-send:dbus-bin /usr/libexec/at-spi-bus-launcher:at-spi2-core; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIPPED: ${tool%%:*} is not installed (Debian's ${tool#*:})"
        exit 77
    fi
done
if ! "$python" -c "import pyatspi" 2>/dev/null; then
    echo "SKIPPED: pyatspi is missing (Debian's python3-pyatspi)"
    exit 77
fi

# Never hang.
if [ -z "${QUENTRA_ATSPI_TIMED:-}" ]; then
    export QUENTRA_ATSPI_TIMED=1
    exec timeout --kill-after=10 "${QUENTRA_DISPLAY_LIMIT:-240}" bash "$0" "$@"
fi
export LSAN_OPTIONS="suppressions=$here/display_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

. "$here/../scripts/x-display.sh"
work=$(mktemp -d)
cleanup() {
    x_display_stop
    [ -n "${QUENTRA_DISPLAY_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"
}
trap cleanup EXIT

x_display_start 1280x1024
x_display_manager_start
# No desktop's settings: the accessibility bus's own, in this session only.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
# The session's accessibility bus comes on demand (org.a11y.Bus); a desktop
# switches it on, and so does this.
dbus-run-session -- bash -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null ||
        { echo "FAIL: the accessibility bus did not start"; exit 1; }
    exec "$@"' atspi "$python" "$here/atspi_test.py" "$quentra" "$notes" "$summary" "$work" 2> >(grep -v -e "Failed to set fd limit" -e "Activating service" -e "Successfully activated" -e "SpiRegistry daemon" >&2)
