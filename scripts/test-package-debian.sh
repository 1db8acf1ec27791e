#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as a user meets it: built by CPack, checked by
# lintian, then installed with `apt-get install ./quentra_*.deb` into a
# fresh, minimal Debian 12 (debootstrap --variant=minbase), so that a
# missing dependency shows. There quentra --version answers, quentra-convert
# converts a notes file to the expected bytes (and writes xlsx and sav
# through Debian's libraries), the desktop entry and the AppStream file
# pass their validators, the notes type is told from Mup files by content,
# and the package is purged again. Needs root (debootstrap, chroot) and
# Debian's archive.
# Usage: scripts/test-package-debian.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
mirror=${QUENTRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
scripts/install-deps.sh
scripts/install-deps.sh debootstrap lintian dpkg-dev
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target package -j2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/quentra_${version}_amd64.deb
[ -f "$deb" ] || { echo "no $deb" >&2; exit 1; }

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

echo "== lintian"
# Errors and warnings fail; what remains is information (see README).
if lintian --fail-on error,warning "$deb" 2>&1 | grep -v "running with root privileges"; [ "${PIPESTATUS[0]}" -eq 0 ]; then
    ok "lintian: no error, no warning"
else
    fail "lintian"
fi

echo "== a fresh Debian 12"
root=$(mktemp -d)
chmod 755 "$root" # apt's download user reads the lists there
cleanup() {
    umount "$root/proc" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || {
    tail -20 "$root.log"
    rm -f "$root.log"
    exit 1
}
rm -f "$root.log"
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
cp "$deb" tests/fixtures/example1.not tests/fixtures/example1.txt "$root/tmp/"
in_root apt-get update -q >/dev/null
if in_root apt-get install -y -q --no-install-recommends "./tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1; then
    ok "apt-get install ./$(basename "$deb")"
else
    cat "$root/tmp/install.log"
    fail "apt-get install ./$(basename "$deb")"
fi

said=$(in_root /usr/bin/quentra --version 2>&1) || true
[ "$said" = "quentra $version" ] && ok "quentra --version: $said" || fail "quentra --version: $said"
said=$(in_root /usr/bin/quentra one.not two.not 2>&1) && status=0 || status=$?
[ "$status" -eq 2 ] && ok "quentra one.not two.not: usage, exit 2, without a display" ||
    fail "quentra one.not two.not: exit $status: $said"
if in_root sh -c 'cd /tmp && quentra-convert -o out.txt example1.not >/dev/null && cmp out.txt example1.txt'; then
    ok "quentra-convert: the expected bytes"
else
    fail "quentra-convert did not write the expected bytes"
fi
for format in xlsx sav; do
    in_root sh -c "cd /tmp && quentra-convert -f $format -o out.$format example1.not >/dev/null && test -s out.$format" &&
        ok "quentra-convert -f $format" || fail "quentra-convert -f $format"
done
[ -f "$root/usr/share/doc/quentra/copyright" ] || fail "no copyright file"
for page in quentra quentra-convert; do
    [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
done

echo "== the desktop files"
in_root apt-get install -y -q --no-install-recommends desktop-file-utils appstream shared-mime-info \
    libglib2.0-bin >/dev/null 2>&1 || fail "could not install the validators"
said=$(in_root desktop-file-validate /usr/share/applications/quentra.desktop 2>&1) &&
    [ -z "$said" ] && ok "desktop-file-validate" || fail "desktop-file-validate: $said"
if in_root sh -c 'appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml'; then
    ok "appstreamcli validate"
else
    fail "appstreamcli validate"
fi
# Both types claim *.not at the same weight; the content decides.
printf 'Data entry notes for x.rec\r\n' >"$root/tmp/notes.not"
printf '//!Mup\nscore\n' >"$root/tmp/music.not"
for pair in notes:text/x-epidata-notes music:text/x-mup; do
    type=$(in_root gio info -a standard::content-type "/tmp/${pair%%:*}.not" | sed -n 's/.*content-type: //p')
    [ "$type" = "${pair#*:}" ] && ok "${pair%%:*}.not is $type" || fail "${pair%%:*}.not is $type, not ${pair#*:}"
done

echo "== purge"
in_root apt-get purge -y -q quentra >/dev/null 2>&1 || fail "apt-get purge quentra"
left=$(cd "$root" && ls -d usr/bin/quentra* usr/share/doc/quentra usr/share/applications/quentra.desktop \
    usr/share/metainfo/*quentra* usr/share/mime/packages/quentra.xml 2>/dev/null || true)
[ -z "$left" ] && ok "purged" || fail "left after the purge: $left"

[ $failures -eq 0 ] && echo "debian package: PASS"
exit $((failures > 0))
