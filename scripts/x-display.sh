# SPDX-License-Identifier: MIT
# Sourced by the scripts that show a window on an X display of their own
# (bash): Xvfb on a free display, with the openbox window manager if asked.

x_display_server=
x_display_manager=
# Starts Xvfb on a free display and exports DISPLAY; its screen is
# 1280x800, or the size given ("1280x1024").
x_display_start() {
    local number size=${1:-1280x800}
    number=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number" >/dev/null 2>&1 &
    x_display_server=$!
    for _ in $(seq 100); do
        [ -s "$number" ] && break
        sleep 0.1
    done
    export DISPLAY=:$(head -n1 "$number")
    rm -f "$number"
}
# Starts openbox on the display, and waits until it is at work (it tells
# the number of desktops): dialogs take the keyboard focus as on a desktop.
x_display_manager_start() {
    openbox --sm-disable >/dev/null 2>&1 &
    x_display_manager=$!
    for _ in $(seq 100); do
        xdotool get_num_desktops >/dev/null 2>&1 && break
        sleep 0.1
    done
}
# Ends what the two above started.
x_display_stop() {
    [ -z "$x_display_manager" ] || kill "$x_display_manager" 2>/dev/null || true
    [ -z "$x_display_server" ] || kill "$x_display_server" 2>/dev/null || true
}
