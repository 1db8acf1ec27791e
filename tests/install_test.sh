#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into an empty prefix: the two programs, the desktop
# entry (which must pass desktop-file-validate without a word), the notes
# files' MIME type (told from Mup's by content, as `mimetype` and `gio`
# see it), and the icon in every hicolor size.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
source=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

env -u DESTDIR cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
    cat "$prefix.log"
    rm -f "$prefix.log"
    exit 1
}
rm -f "$prefix.log"
share=$prefix/share

for program in quentra quentra-convert; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
done

entry=$share/applications/quentra.desktop
if [ -f "$entry" ]; then
    grep -qx 'Exec=quentra %f' "$entry" || fail "the desktop entry does not pass a file"
    grep -qx 'MimeType=text/x-epidata-notes;' "$entry" || fail "the desktop entry names no notes type"
    said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
    [ -z "$said" ] || fail "desktop-file-validate: $said"
else
    fail "the desktop entry is missing"
fi

[ -f "$share/mime/packages/quentra.xml" ] || fail "the MIME package is missing"
# The install updated the prefix's MIME database: *.not is a notes file.
grep -qx '50:text/x-epidata-notes:\*\.not' "$share/mime/globs2" 2>/dev/null ||
    fail "the MIME database does not give *.not the notes type"

# Both types claim *.not; every resolver must tell them by content, also
# File::MimeInfo's `mimetype` (what xdg-open asks outside GNOME and KDE),
# which tries content rules of priority 80 and above before globs. The
# system's database, which holds text/x-mup, comes after the prefix's.
mime_cases=(
    "$source/samples/clinic-record.not|text/x-epidata-notes"
    "$source/tests/mime/mup.not|text/x-mup"
)
for entry in "${mime_cases[@]}"; do
    file=${entry%|*}
    expected=${entry#*|}
    if command -v mimetype >/dev/null; then
        said=$(XDG_DATA_HOME=$share XDG_DATA_DIRS=/usr/share mimetype -b "$file" 2>&1)
        [ "$said" = "$expected" ] || fail "mimetype $(basename "$file"): $said, not $expected"
    else
        echo "mimetype (libfile-mimeinfo-perl) is missing: not asked"
    fi
    if command -v gio >/dev/null; then
        said=$(XDG_DATA_HOME=$share XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$file" 2>&1 |
            sed -n 's/.*content-type: //p')
        [ "$said" = "$expected" ] || fail "gio info $(basename "$file"): $said, not $expected"
    else
        echo "gio (libglib2.0-bin) is missing: not asked"
    fi
done

[ -f "$share/icons/hicolor/scalable/apps/quentra.svg" ] || fail "the scalable icon is missing"
for size in 16 22 24 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x$size/apps/quentra.png
    # A PNG's width and height: big-endian, 16 bytes in.
    [ "$(od --endian=big -An -tu4 -j16 -N8 "$icon" 2>/dev/null | tr -s ' ')" = " $size $size" ] ||
        fail "no ${size} x $size icon"
done

[ $failures -eq 0 ] && echo "PASS"
exit $((failures > 0))
