# Sourced by the scripts that run the Windows build's quentra.exe under Wine
# on an X display of their own (bash).
#
# The Wine prefix is the Windows build's own (build-win/wine, unless
# WINEPREFIX names another). A fresh one takes a while to set up (wineboot);
# wine_prefix_ready does it before any program runs, without the offers to
# install Mono and Gecko, which nothing here needs.
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$PWD/build-win/wine}
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_prefix_ready() {
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
}

wine_display_server=
wine_display_manager=
# Starts Xvfb on a free display and exports DISPLAY.
wine_display_start() {
    local number
    number=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
    wine_display_server=$!
    for _ in $(seq 100); do
        [ -s "$number" ] && break
        sleep 0.1
    done
    export DISPLAY=:$(cat "$number")
    rm -f "$number"
}
# Starts openbox on the display: dialogs take the keyboard focus as on a
# desktop.
wine_display_manager_start() {
    openbox --sm-disable >/dev/null 2>&1 &
    wine_display_manager=$!
    sleep 1
}
# Ends what the two above started, and the prefix's Wine processes.
wine_display_stop() {
    [ -z "$wine_display_manager" ] || kill "$wine_display_manager" 2>/dev/null || true
    [ -z "$wine_display_server" ] || kill "$wine_display_server" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
}
