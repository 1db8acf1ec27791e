#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows packages as a user meets them, under Wine in a fresh prefix:
# the installer for administrators installs silently (msiexec /qn) into
# Program Files\Quentra with a Start-menu shortcut, an Apps & Features entry
# (with its folder, help link and size) and the .not association; the
# README.txt beside the programs is the plain-text user guide (CR LF, lines
# of 80 characters at most, no Markdown image link); the
# installed quentra-convert.exe converts a notes file to the expected bytes;
# `wine start NOTESFILE` opens quentra.exe with the file taken (on Xvfb,
# converted by keyboard); the silent uninstall leaves no file and no
# registry value of ours. Then the zip is unpacked (into one folder,
# Quentra-VERSION) and its programs run the same way. Last the per-user
# setup, quentra-VERSION-windows-x64-setup.exe: installed silently (/S)
# into the user's programs folder with the user's Start-menu entry,
# association and Apps & Features entry (nothing of the machine's), tried
# the same way (the notes file opened by the user's association's command,
# which Wine's `start` does not read) and uninstalled silently, leaving
# nothing; then installed by its pages (welcome, licence,
# folder, finish) driven with the keyboard, a screenshot of each page left
# in BUILD_DIR/setup-pages, and uninstalled again.
# Usage: scripts/test-package-windows.sh [BUILD_DIR]   (default build-win,
# configured with cmake/mingw-w64-x86_64.cmake; its `package` target is built)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build-win}")
scripts/install-deps.sh g++-mingw-w64-x86-64 wine wine64 cmake ninja-build xvfb xauth openbox xdotool \
    fonts-wine wixl msitools nsis groff-base unzip imagemagick
[ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUENTRA_TESTS=OFF
cmake --build "$build" --target package -j2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
msi=$build/quentra-$version-windows-x64.msi
zip=$build/quentra-$version-windows-x64.zip
setup=$build/quentra-$version-windows-x64-setup.exe
[ -f "$msi" ] && [ -f "$zip" ] && [ -f "$setup" ] || { echo "no $msi, $zip or $setup" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix
. scripts/wine-display.sh
# Nothing of the packages' goes into this machine's own desktop menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wine_display_stop; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

wine_prefix_ready
drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/Quentra
# All users' Start menu, where Windows puts a per-machine install's
# shortcut; Wine puts it in the user's.
shortcuts=("$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quentra.lnk"
    "$drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quentra.lnk")
notes=tests/fixtures/example1.not
expected=tests/fixtures/example1.txt

# The registry as text, one "[key] name=value" line per value.
registry() {
    wine regedit /E "$work/registry.reg" >/dev/null 2>&1
    wineserver -w
    iconv -f UTF-16LE -t UTF-8 "$work/registry.reg" | tr -d '\r' |
        awk '/^\[/ { key = $0; print key; next } NF { print key " " $0 }'
}
# A value of a key, as `reg query` shows it.
reg_value() {
    local which=(/ve)
    [ -z "${2:-}" ] || which=(/v "$2")
    wine reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' | sed -n 's/^ *[^ ].*REG_SZ *//p' | head -1
}
# A number value of a key, in decimal.
reg_dword() {
    local hex
    hex=$(wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n 's/^ *[^ ].*REG_DWORD *0x//p' | head -1)
    [ -z "$hex" ] || echo $((16#$hex))
}
# The converter in FOLDER converts the notes file to the expected bytes.
converter_converts() {
    local folder=$1 out=$work/converted.txt
    rm -f "$out"
    if wine "$folder/quentra-convert.exe" -o "$(winepath -w "$out")" "$(winepath -w "$notes")" >/dev/null 2>&1 &&
        cmp -s "$expected" "$out"; then
        ok "$2: quentra-convert.exe converts $(basename "$notes") to the expected bytes"
    else
        fail "$2: quentra-convert.exe did not convert $(basename "$notes") to the expected bytes"
    fi
}
# README.txt in FOLDER is the plain-text user guide, made to be read in
# Notepad: CR LF at every line's end, no line over 80 characters, no
# Markdown image link.
user_guide_plain() {
    local guide=$1/README.txt bad=0
    [ "$(grep -c $'\r$' "$guide")" = "$(wc -l <"$guide")" ] || { fail "$2: README.txt has lines without CR LF"; bad=1; }
    local long
    long=$(tr -d '\r' <"$guide" | LC_ALL=C.UTF-8 awk 'length > 80 { print "line " FNR ", " length }' | head -3 | tr '\n' ' ')
    [ -z "$long" ] || { fail "$2: README.txt has lines over 80 characters: $long"; bad=1; }
    ! grep -q -F '![' "$guide" || { fail "$2: README.txt holds a Markdown image link"; bad=1; }
    [ "$(head -n 1 "$guide")" = $'Quentra\r' ] || { fail "$2: README.txt is not the user guide"; bad=1; }
    [ $bad = 1 ] || ok "$2: README.txt is the plain-text user guide, CR LF, lines of 80 at most"
}
# Waits for a visible window of that exact title; prints its id.
window() {
    local id deadline=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -z "$id" ] || { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}
keys() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key --clearmodifiers "${@:2}"
}
# Runs the command (which opens quentra.exe with a copy of the notes file,
# named as the last argument) and converts by keyboard: the window must have
# taken the file, so that Alt+O proposes NOTESFILE.txt, Escape accepts it and
# Alt+S writes it.
window_converts() {
    local what=$1 copy=$work/window/notes.not main save
    shift
    rm -rf "$work/window" && mkdir "$work/window" && cp "$notes" "$copy"
    "$@" "$(winepath -w "$copy")" >"$work/start.log" 2>&1 &
    if ! main=$(window 'Quentra 1\.0'); then
        fail "$what: no window"
        return
    fi
    keys "$main" alt+o
    if save=$(window 'output file'); then
        keys "$save" Escape
        sleep 0.5
        keys "$main" alt+s
        for _ in $(seq 100); do
            [ -s "$copy.txt" ] && break
            sleep 0.2
        done
    fi
    sleep 0.5
    if cmp -s "$expected" "$copy.txt"; then
        ok "$what: the window took the notes file and converted it to the expected bytes"
    else
        fail "$what: the window did not convert the notes file it was given"
    fi
    keys "$main" alt+e
    wineserver -w
}

registry >"$work/before.txt"
[ "$(wc -l <"$work/before.txt")" -gt 1000 ] || { echo "the registry could not be exported" >&2; exit 1; }
x_display_start
x_display_manager_start

echo "== the installer"
if wine msiexec /i "$(winepath -w "$msi")" /qn; then ok "msiexec /i /qn"; else fail "msiexec /i /qn: exit $?"; fi
wineserver -w
for file in quentra.exe quentra-convert.exe README.txt LICENSE.txt quentra-convert.txt THIRD-PARTY-NOTICES.txt; do
    [ -f "$installed/$file" ] || fail "Program Files\\Quentra\\$file is missing"
done
[ -z "$(find "$installed" -name '*.1*')" ] || fail "a Unix manual page was installed"
user_guide_plain "$installed" installer
# Each program's manifest: per-monitor (v2) DPI awareness, and Windows 10
# and 11 among the versions supported.
for program in quentra.exe quentra-convert.exe; do
    grep -a -q -E '<dpiAwareness[^>]*>PerMonitorV2' "$installed/$program" &&
        grep -a -q -i '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' "$installed/$program" &&
        ok "$program: per-monitor v2, Windows 10 and 11 supported" ||
        fail "$program: its manifest declares no per-monitor v2 awareness or no Windows 10"
done
[ -f "${shortcuts[0]}" ] || [ -f "${shortcuts[1]}" ] && ok "Start-menu shortcut" || fail "no Start-menu shortcut"
classes='HKLM\Software\Classes'
[ "$(reg_value "$classes\\.not")" = Quentra.NotesFile ] || fail ".not is not associated with Quentra.NotesFile"
[ "$(reg_value "$classes\\Quentra.NotesFile\\shell\\open\\command")" = '"C:\Program Files\Quentra\quentra.exe" "%1"' ] ||
    fail "the open command is not \"quentra.exe\" \"%1\": $(reg_value "$classes\\Quentra.NotesFile\\shell\\open\\command")"
[ "$(reg_value "$classes\\Quentra.NotesFile\\shell\\open")" = "Open with Quentra" ] || fail "the verb is not \"Open with Quentra\""
[ "$(reg_value "$classes\\Quentra.NotesFile\\DefaultIcon")" = '"C:\Program Files\Quentra\quentra.exe",0' ] ||
    fail "the notes files' icon is not quentra.exe's"
# The Apps & Features entries named Quentra: "KEY VERSION" lines.
apps_entries() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { key = $0; name = ""; version = "" }
             $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { version = $3 }
             /^$/ && name == "Quentra" { print key, version; name = "" }'
}
entries=$(apps_entries)
uninstall=${entries%% *}
if [ "$(echo "$entries" | wc -l)" -eq 1 ] && [ -n "$uninstall" ]; then
    [ "${entries#* }" = "$version" ] || fail "Apps & Features: not version $version: $entries"
    [ -n "$(reg_value "$uninstall" Publisher)" ] || fail "Apps & Features: no publisher"
    [ "$(reg_value "$uninstall" DisplayIcon)" = '"C:\Program Files\Quentra\quentra.exe",0' ] ||
        fail "Apps & Features: no icon"
    [ "$(reg_value "$uninstall" InstallLocation)" = 'C:\Program Files\Quentra\' ] ||
        fail "Apps & Features: no folder: $(reg_value "$uninstall" InstallLocation)"
    [ -n "$(reg_value "$uninstall" HelpLink)" ] || fail "Apps & Features: no help link"
    [ "$(reg_dword "$uninstall" EstimatedSize)" -gt 0 ] 2>/dev/null || fail "Apps & Features: no size"
    ok "Apps & Features: Quentra $version, $(reg_value "$uninstall" Publisher), $(reg_value "$uninstall" HelpLink), $(reg_dword "$uninstall" EstimatedSize) KiB"
else
    fail "not one Apps & Features entry: $entries"
fi
converter_converts "$installed" installed
# A double-click on a notes file: what the association opens.
window_converts "wine start" wine start

echo "== a newer version replaces this one"
# The same installer with a higher version, made from the staged files: it
# must replace the installed one, not sit beside it.
next=$(echo "$version" | awk -F. '{ print $1 "." $2 "." $3 + 1 }')
packages=$build/_CPack_Packages/windows-x64/External
sed "s/Version=\"$version\"/Version=\"$next\"/" "$packages/quentra.wxs" >"$packages/next.wxs"
(cd "$packages" && wixl --arch x64 -o "$work/next.msi" next.wxs)
msibuild "$work/next.msi" -q "UPDATE \`CustomAction\` SET \`Type\` = 51 WHERE \`Action\` = 'SetInstallLocation'"
wine msiexec /i "$(winepath -w "$work/next.msi")" /qn || fail "msiexec /i of version $next: exit $?"
wineserver -w
entries=$(apps_entries)
[ "$(echo "$entries" | wc -l)" -eq 1 ] && [ "${entries#* }" = "$next" ] &&
    ok "version $next replaced $version" || fail "after installing $next, Apps & Features shows: $entries"
msi=$work/next.msi

echo "== the uninstaller"
if wine msiexec /x "$(winepath -w "$msi")" /qn; then ok "msiexec /x /qn"; else fail "msiexec /x /qn: exit $?"; fi
wineserver -w
[ ! -e "$installed" ] || fail "left behind: $(cd "$drive_c" && find "Program Files/Quentra")"
[ ! -e "${shortcuts[0]}" ] && [ ! -e "${shortcuts[1]}" ] || fail "left behind: the Start-menu shortcut"
# Values that name Quentra and were not there before, except the common
# dialogs' lists of recent files and programs, which the system keeps.
registry | grep -i quentra | grep -v -i -e 'ComDlg32' -e 'MuiCache' >"$work/after.txt" || true
left=$(grep -v -x -F -f <(grep -i quentra "$work/before.txt" || true) "$work/after.txt" || true)
if [ -z "$left" ]; then ok "no registry value of ours left"; else fail "left in the registry:"$'\n'"$left"; fi

echo "== the zip"
mkdir "$work/unzipped"
unzip -q "$zip" -d "$work/unzipped"
top=$(ls -A "$work/unzipped")
[ "$top" = "Quentra-$version" ] && ok "the zip holds one folder, $top" || fail "the zip's top level is not one Quentra-$version: $top"
mv "$work/unzipped/Quentra-$version" "$work/zip"
for file in quentra.exe quentra-convert.exe README.txt LICENSE.txt quentra-convert.txt THIRD-PARTY-NOTICES.txt; do
    [ -f "$work/zip/$file" ] || fail "the zip has no $file"
done
for text in README.txt LICENSE.txt quentra-convert.txt THIRD-PARTY-NOTICES.txt; do
    # Every line ends in CR LF.
    [ "$(grep -c $'\r$' "$work/zip/$text")" = "$(wc -l <"$work/zip/$text")" ] || fail "$text has lines without CR LF"
done
user_guide_plain "$work/zip" zip
converter_converts "$work/zip" zip
window_converts "zip quentra.exe" wine "$work/zip/quentra.exe"

echo "== the setup for users, silently"
user_programs=$drive_c/users/$(id -un)/AppData/Local/Programs/Quentra
user_shortcut=$drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Quentra.lnk
user_windows_folder="C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Quentra"
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quentra'
# What the setup must have done, for the folder named (as Windows names it).
setup_installed() {
    local folder=$1 windows_folder=$2
    for file in quentra.exe quentra-convert.exe README.txt LICENSE.txt quentra-convert.txt THIRD-PARTY-NOTICES.txt \
        uninstall.exe; do
        [ -f "$folder/$file" ] || fail "setup: $file is missing"
    done
    user_guide_plain "$folder" setup
    [ -f "$user_shortcut" ] && ok "setup: the user's Start-menu shortcut" || fail "setup: no Start-menu shortcut"
    local user_classes='HKCU\Software\Classes'
    [ "$(reg_value "$user_classes\\.not")" = Quentra.NotesFile ] || fail "setup: .not is not the user's Quentra.NotesFile"
    [ "$(reg_value "$user_classes\\Quentra.NotesFile\\shell\\open\\command")" = "\"$windows_folder\\quentra.exe\" \"%1\"" ] ||
        fail "setup: the open command is $(reg_value "$user_classes\\Quentra.NotesFile\\shell\\open\\command")"
    [ "$(reg_value "$user_key" DisplayName)" = Quentra ] && [ "$(reg_value "$user_key" DisplayVersion)" = "$version" ] ||
        fail "setup: no Apps & Features entry for the user of Quentra $version"
    [ "$(reg_value "$user_key" InstallLocation)" = "$windows_folder" ] ||
        fail "setup: Apps & Features: folder $(reg_value "$user_key" InstallLocation)"
    [ "$(reg_value "$user_key" DisplayIcon)" = "\"$windows_folder\\quentra.exe\",0" ] || fail "setup: Apps & Features: no icon"
    [ -n "$(reg_value "$user_key" HelpLink)" ] && [ -n "$(reg_value "$user_key" Publisher)" ] ||
        fail "setup: Apps & Features: no help link or publisher"
    local size
    size=$(reg_dword "$user_key" EstimatedSize)
    # Within the files' own size, in KiB.
    local bytes
    bytes=$(du -k -s "$folder" | cut -f1)
    [ -n "$size" ] && [ "$size" -gt 0 ] && [ "$size" -le "$((bytes + 64))" ] ||
        fail "setup: Apps & Features: size ${size:-none} KiB for $bytes KiB of files"
    [ -z "$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | grep -i quentra)" ] ||
        fail "setup: wrote to the machine's Apps & Features"
    ok "setup: Apps & Features for the user: $(reg_value "$user_key" DisplayName) $(reg_value "$user_key" DisplayVersion), $size KiB, $(reg_value "$user_key" HelpLink)"
}
# The uninstaller in FOLDER, silent; nothing of ours may be left.
setup_uninstalls() {
    local folder=$1
    if wine "$folder/uninstall.exe" /S; then ok "setup: uninstall.exe /S"; else fail "setup: uninstall.exe /S: exit $?"; fi
    wineserver -w
    # The uninstaller runs from a copy in the temporary folder; it is gone
    # when wineserver is.
    [ ! -e "$folder" ] || fail "setup: left behind: $(find "$folder")"
    [ ! -e "$user_shortcut" ] || fail "setup: left behind: the Start-menu shortcut"
    registry | grep -i quentra | grep -v -i -e 'ComDlg32' -e 'MuiCache' >"$work/after.txt" || true
    left=$(grep -v -x -F -f <(grep -i quentra "$work/before.txt" || true) "$work/after.txt" || true)
    if [ -z "$left" ]; then ok "setup: no registry value of ours left"; else fail "setup: left in the registry:"$'\n'"$left"; fi
}
if wine "$setup" /S; then ok "setup /S"; else fail "setup /S: exit $?"; fi
wineserver -w
setup_installed "$user_programs" "$user_windows_folder"
converter_converts "$user_programs" "setup"
# Wine's HKEY_CLASSES_ROOT holds the machine's classes only: unlike
# Windows, it does not merge in the user's (HKCU\Software\Classes), so
# `wine start` cannot see a per-user association. The notes file is opened
# as Explorer opens it: by the command of the ProgID that the user's .not
# names (checked above to be "quentra.exe" "%1").
open_by_user_association() {
    local progid command
    progid=$(reg_value 'HKCU\Software\Classes\.not')
    command=$(reg_value "HKCU\\Software\\Classes\\$progid\\shell\\open\\command")
    command=${command#\"}
    wine "${command%%\"*}" "$1"
}
window_converts "setup: the user's .not association" open_by_user_association
setup_uninstalls "$user_programs"

echo "== the setup for users, by its pages"
# Welcome, licence, folder (another than the proposed one, typed), progress,
# finish: Enter presses each page's default button (Next, I Agree, Install,
# Finish). Each page is photographed.
pages=$build/setup-pages
rm -rf "$pages" && mkdir -p "$pages"
wine "$setup" >"$work/setup.log" 2>&1 &
chosen_folder="C:\\users\\$(id -un)\\Quentra chosen"
chosen=$drive_c/users/$(id -un)/Quentra\ chosen
if main=$(window "Quentra $version Setup"); then
    sleep 1
    import -window root "$pages/1-welcome.png"
    keys "$main" Return
    sleep 1
    import -window root "$pages/2-licence.png"
    keys "$main" Return
    sleep 1
    # The folder field has the focus: replaced by the typed folder.
    keys "$main" ctrl+a
    xdotool type --delay 20 "$chosen_folder"
    sleep 0.5
    import -window root "$pages/3-folder.png"
    keys "$main" Return
    for _ in $(seq 150); do
        [ -f "$chosen/uninstall.exe" ] && break
        sleep 0.2
    done
    sleep 2
    import -window root "$pages/4-finish.png"
    keys "$main" Return
    wineserver -w
    if [ -f "$chosen/quentra.exe" ]; then
        ok "setup by its pages: installed into the folder typed"
        setup_installed "$chosen" "$chosen_folder"
        setup_uninstalls "$chosen"
    else
        fail "setup by its pages: nothing installed in $chosen_folder (pages in $pages)"
    fi
else
    fail "setup: no window"
fi

cd "$root"
[ $failures -eq 0 ] && echo "windows packages: PASS"
exit $((failures > 0))
