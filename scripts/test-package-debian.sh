#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as Debian would build it and a user meets it: the
# source tree (its files known to git, uncommitted changes included) is
# copied out and built with `dpkg-buildpackage -us -uc -b` from debian/, its
# tests included, into quentra_VERSION_amd64.deb and its -dbgsym package;
# the programs must carry Debian's hardening (PIE, stack protector, fortified
# functions, full RELRO, BIND_NOW) and the documentation must be in
# /usr/share/doc/quentra; lintian --pedantic -I on the source and the binary
# packages says nothing but what debian/source/lintian-overrides or the
# docs/releasing.md explains. With --twice the package is built once more, from
# another folder and without the tests, and both builds' packages must be
# the same bytes (dates clamped to SOURCE_DATE_EPOCH, paths mapped away).
# Then the package is installed with `apt-get install ./quentra_*.deb` into a
# fresh, minimal Debian 12 (debootstrap --variant=minbase), so that a
# missing dependency shows; there the package's own test (debian/tests)
# runs, quentra --version answers, the desktop entry and the AppStream file
# pass their validators, notes files and Mup files are told apart by gio and
# by mimetype, and the package is purged again. Needs root (debootstrap,
# chroot) and Debian's archive.
# Usage: scripts/test-package-debian.sh [--twice] [OUT_DIR]   (default build-deb;
# the packages are left there)
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
twice=""
if [ "${1:-}" = --twice ]; then
    twice=yes
    shift
fi
out=$(realpath -m "${1:-build-deb}")
mirror=${QUENTRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
scripts/install-deps.sh debootstrap lintian dpkg-dev debhelper devscripts
# What debian/control asks for to build, by name.
missing=$(dpkg-checkbuilddeps 2>&1 | sed -n 's/.*Unmet build dependencies: //p' | sed 's/([^)]*)//g; s/<[^>]*>//g')
# shellcheck disable=SC2086 # one name a word
[ -z "$missing" ] || scripts/install-deps.sh $missing

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
project=$(sed -n 's/^project(Quentra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$upstream" = "$project" ] ||
    { echo "debian/changelog names $version, CMakeLists.txt's project() $project" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
root=""
cleanup() {
    if [ -n "$root" ]; then
        umount "$root/proc" 2>/dev/null || true
        rm -rf "$root"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# The source as its own folder quentra-VERSION in $1, with the upstream
# tarball beside it (for the source package). Copied once, at the start:
# both builds take the same source, whatever changes in the tree meanwhile.
pristine=$work/source
copy_source() {
    mkdir -p "$1"
    cp -a "$pristine/." "$1/"
}
save_source() {
    local tree=$1/quentra-$upstream
    mkdir -p "$tree"
    if git rev-parse --git-dir >/dev/null 2>&1; then
        git ls-files -z -c -o --exclude-standard | while IFS= read -r -d '' file; do
            [ -e "$file" ] && printf '%s\0' "$file"
        done | xargs -0 cp --parents -t "$tree"
    else
        tar -C "$root_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
    fi
    tar -C "$1" --exclude="quentra-$upstream/debian" -cJf "$1/quentra_$upstream.orig.tar.xz" "quentra-$upstream"
}

# build FOLDER [DEB_BUILD_OPTIONS...]: the source package (from the clean
# copy) and the binary packages, in FOLDER.
build() {
    local started=$SECONDS
    copy_source "$1"
    (cd "$1" && dpkg-source -b "quentra-$upstream" >"$1/source.log" 2>&1) || {
        cat "$1/source.log"
        fail "dpkg-source -b"
    }
    if (cd "$1/quentra-$upstream" &&
        DEB_BUILD_OPTIONS="parallel=$(nproc) ${*:2}" nice dpkg-buildpackage -us -uc -b >"$1/build.log" 2>&1); then
        ok "dpkg-buildpackage -us -uc -b ${*:2} in $((SECONDS - started)) s"
    else
        tail -60 "$1/build.log"
        fail "dpkg-buildpackage -us -uc -b ${*:2}"
        exit 1
    fi
}

echo "== dpkg-buildpackage"
save_source "$pristine"
build "$work/a"
deb=$work/a/quentra_${version}_amd64.deb
dbgsym=$work/a/quentra-dbgsym_${version}_amd64.deb
[ -f "$deb" ] || { echo "no $deb" >&2; exit 1; }
[ -f "$dbgsym" ] && ok "$(basename "$dbgsym")" || fail "no -dbgsym package"
cp "$deb" "$dbgsym" "$work/a/quentra_${version}_amd64.changes" "$work/a/quentra_${version}_amd64.buildinfo" "$out/"
# The tests ran in the build (dh_auto_test), the display test left out.
grep -q "tests passed" "$work/a/build.log" && ok "the tests ran: $(grep "tests passed" "$work/a/build.log")" ||
    fail "the project's tests did not run in the build"

echo "== hardening and debug symbols"
mkdir "$work/files" "$work/debug"
dpkg-deb -x "$deb" "$work/files"
dpkg-deb -x "$dbgsym" "$work/debug"
for program in quentra quentra-convert; do
    binary=$work/files/usr/bin/$program
    problems=()
    # readelf's whole answer first: grep -q would stop reading it, and the
    # pipe's failure would count as grep's.
    header=$(readelf -W -h -l -d -S "$binary")
    symbols=$(readelf -W --dyn-syms "$binary")
    grep -q 'Type: *DYN' <<<"$header" || problems+=("not PIE")
    grep -q GNU_RELRO <<<"$header" || problems+=("no RELRO")
    grep -q -E 'BIND_NOW|FLAGS_1.*NOW' <<<"$header" || problems+=("no BIND_NOW")
    grep -q __stack_chk_fail <<<"$symbols" || problems+=("no stack protector")
    grep -q -E '__[a-z]+_chk@' <<<"$symbols" || problems+=("no fortified functions")
    grep -q -F .debug_info <<<"$header" && problems+=("not stripped")
    id=$(readelf -n "$binary" | sed -n 's/.*Build ID: //p')
    [ -f "$work/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || problems+=("no debug symbols in -dbgsym")
    if [ ${#problems[@]} -eq 0 ]; then
        ok "$program: PIE, RELRO, BIND_NOW, stack protector, fortified; symbols in -dbgsym"
    else
        fail "$program: ${problems[*]}"
    fi
done
doc=$work/files/usr/share/doc/quentra
for file in copyright changelog.gz changelog.Debian.gz README.md.gz; do
    [ -f "$doc/$file" ] || fail "no /usr/share/doc/quentra/$file"
done
built_from=$work/a/quentra-$upstream
zcat "$doc/changelog.gz" 2>/dev/null | cmp -s - "$built_from/CHANGELOG.md" &&
    ok "CHANGELOG.md is /usr/share/doc/quentra/changelog.gz" || fail "/usr/share/doc/quentra/changelog.gz is not CHANGELOG.md"
zcat "$doc/README.md.gz" 2>/dev/null | cmp -s - "$built_from/README.md" && ok "README.md is in /usr/share/doc/quentra" ||
    fail "/usr/share/doc/quentra/README.md.gz is not README.md"
# Every file's date is the changelog's, or earlier.
epoch=$(dpkg-parsechangelog -S Timestamp)
newer=$(dpkg-deb --fsys-tarfile "$deb" | tar -t -v --full-time | awk -v limit="$(date -u -d "@$epoch" '+%F %T')" \
    '{ stamp = $4 " " substr($5, 1, 8); if (stamp > limit) print $6 }')
[ -z "$newer" ] && ok "no file dated after the changelog entry" || fail "dated after SOURCE_DATE_EPOCH: $newer"

echo "== lintian --pedantic -I"
for what in "$work/a/quentra_${version}.dsc" "$work/a/quentra_${version}_amd64.changes"; do
    said=$(lintian --pedantic -I "$what" 2>&1 | grep -v "running with root privileges" || true)
    [ -z "$said" ] && ok "lintian $(basename "$what"): no tag" || fail "lintian $(basename "$what"):"$'\n'"$said"
done

if [ -n "$twice" ]; then
    echo "== built again elsewhere: the same bytes"
    build "$work/second-build-folder" nocheck
    for package in "$deb" "$dbgsym"; do
        again=$work/second-build-folder/$(basename "$package")
        if cmp -s "$package" "$again"; then
            ok "$(basename "$package"): the same bytes"
        else
            fail "$(basename "$package") differs between the builds"
            diff <(dpkg-deb -c "$package") <(dpkg-deb -c "$again") | head -20 || true
        fi
    done
fi

echo "== a fresh Debian 12"
root=$(mktemp -d)
chmod 755 "$root" # apt's download user reads the lists there
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log"
    exit 1
}
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
mkdir "$root/tmp/source"
cp "$deb" "$root/tmp/"
cp -r debian samples tests "$root/tmp/source/"
in_root apt-get update -q >/dev/null
if in_root apt-get install -y -q --no-install-recommends "./tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1; then
    ok "apt-get install ./$(basename "$deb")"
else
    cat "$root/tmp/install.log"
    fail "apt-get install ./$(basename "$deb")"
fi

# The package's own test, as autopkgtest runs it: from the source tree.
if in_root sh -c 'cd /tmp/source && AUTOPKGTEST_TMP=$(mktemp -d) debian/tests/convert' >"$work/autopkgtest.log" 2>&1; then
    ok "debian/tests/convert: $(grep -c '^ok' "$work/autopkgtest.log") checks"
else
    grep -v '^ok' "$work/autopkgtest.log"
    fail "debian/tests/convert"
fi
said=$(in_root /usr/bin/quentra --version 2>&1) || true
[ "$said" = "quentra $upstream" ] && ok "quentra --version: $said" || fail "quentra --version: $said"
said=$(in_root /usr/bin/quentra one.not two.not 2>&1) && status=0 || status=$?
[ "$status" -eq 2 ] && ok "quentra one.not two.not: usage, exit 2, without a display" ||
    fail "quentra one.not two.not: exit $status: $said"
for page in quentra quentra-convert; do
    [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
done

echo "== the desktop files"
in_root apt-get install -y -q --no-install-recommends desktop-file-utils appstream shared-mime-info \
    libglib2.0-bin libfile-mimeinfo-perl >/dev/null 2>&1 || fail "could not install the validators"
said=$(in_root desktop-file-validate /usr/share/applications/quentra.desktop 2>&1) &&
    [ -z "$said" ] && ok "desktop-file-validate" || fail "desktop-file-validate: $said"
if in_root sh -c 'appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml'; then
    ok "appstreamcli validate"
else
    fail "appstreamcli validate"
fi
# Both types claim *.not at the same weight; the content decides, for GLib
# and for File::MimeInfo alike.
cp samples/clinic-record.not "$root/tmp/notes.not"
cp tests/mime/mup.not "$root/tmp/music.not"
for pair in notes:text/x-epidata-notes music:text/x-mup; do
    file=/tmp/${pair%%:*}.not
    type=$(in_root gio info -a standard::content-type "$file" | sed -n 's/.*content-type: //p')
    [ "$type" = "${pair#*:}" ] && ok "gio: ${pair%%:*}.not is $type" || fail "gio: ${pair%%:*}.not is $type, not ${pair#*:}"
    type=$(in_root mimetype -b "$file")
    [ "$type" = "${pair#*:}" ] && ok "mimetype: ${pair%%:*}.not is $type" ||
        fail "mimetype: ${pair%%:*}.not is $type, not ${pair#*:}"
done

echo "== purge"
in_root apt-get purge -y -q quentra >/dev/null 2>&1 || fail "apt-get purge quentra"
left=$(cd "$root" && ls -d usr/bin/quentra* usr/share/doc/quentra usr/share/applications/quentra.desktop \
    usr/share/metainfo/*quentra* usr/share/mime/packages/quentra.xml 2>/dev/null || true)
[ -z "$left" ] && ok "purged" || fail "left after the purge: $left"

[ $failures -eq 0 ] && echo "debian package: PASS (packages in $out)"
exit $((failures > 0))
