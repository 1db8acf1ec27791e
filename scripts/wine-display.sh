# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the Windows build's quentra.exe under Wine
# on an X display of their own (bash); scripts/x-display.sh starts the
# display.
#
# The Wine prefix is the Windows build's own (build-win/wine, unless
# WINEPREFIX names another). A fresh one takes a while to set up (wineboot);
# wine_prefix_ready does it before any program runs, without the offers to
# install Mono and Gecko, which nothing here needs.
. "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$PWD/build-win/wine}
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_prefix_ready() {
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
}

# Ends the display and the prefix's Wine processes.
wine_display_stop() {
    x_display_stop
    wineserver -k 2>/dev/null || true
}
