#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages as a Debian sponsor would build them and a user meets
# them. The source tree (its files known to git, uncommitted changes and new
# files included) becomes a source package: the upstream tarball by
# scripts/orig-tarball.sh (git archive), then dpkg-buildpackage -S. Each
# Debian release named is made fresh with debootstrap --variant=minbase;
# there, with nothing but what `apt-get build-dep ./` installs,
# `dpkg-buildpackage -us -uc` builds the source package and the binary ones
# with the project's tests (by default bookworm as an ordinary user, trixie
# as root); the programs must carry Debian's hardening (PIE, stack
# protector, fortified functions, full RELRO, BIND_NOW), with their debug
# symbols in the -dbgsym packages, and the documentation; that release's
# lintian --pedantic -I must say nothing (but for newer-standards-version
# where lintian knows no policy as new as the package's). With --twice the first release's
# packages are built once more, from another folder, as root and without
# the tests, and both builds' packages must be the same bytes (dates
# clamped to SOURCE_DATE_EPOCH, paths mapped away). Then, in another fresh
# system of each release: quentra-convert installed alone
# (`apt-get install ./quentra-convert_*.deb`, so that a missing dependency
# shows) must bring no Qt, Mesa or D-Bus, and passes the package's test
# debian/tests/convert; quentra installed beside it passes
# debian/tests/window, its desktop entry and AppStream file their
# validators, and gio and mimetype tell notes files from Mup files; both are
# purged, leaving nothing; and the one package of 1.0.0-1 (made again from
# the same files) upgrades to the two. Needs root (debootstrap, chroot) and
# Debian's archive.
# Usage: scripts/test-package-debian.sh [--twice] [OUT_DIR]   (default
# build-deb; the packages are left in OUT_DIR/RELEASE)
# QUENTRA_DEBIAN_BUILDS: which releases, built by whom (default
# "bookworm:user trixie:root"); QUENTRA_DEBIAN_MIRROR: the archive;
# QUENTRA_BUILD_JOBS: the builds' parallel jobs (default the processors,
# shared out among the releases); QUENTRA_CHROOT_CACHE: a folder that keeps
# the debootstrapped systems and the downloaded packages for the next run
# (by default nothing is kept).
set -euo pipefail
cd "$(dirname "$0")/.."
twice=""
if [ "${1:-}" = --twice ]; then
    twice=yes
    shift
fi
out=$(realpath -m "${1:-build-deb}")
mirror=${QUENTRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
read -r -a builds <<<"${QUENTRA_DEBIAN_BUILDS:-bookworm:user trixie:root}"
jobs=${QUENTRA_BUILD_JOBS:-$(nproc)}
jobs=$(((jobs + ${#builds[@]} - 1) / ${#builds[@]}))
scripts/install-deps.sh debootstrap dpkg-dev debhelper xz-utils git

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
project=$(sed -n 's/^project(Quentra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$upstream" = "$project" ] ||
    { echo "debian/changelog names $version, CMakeLists.txt's project() $project" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
cache=${QUENTRA_CHROOT_CACHE:+$(realpath -m "$QUENTRA_CHROOT_CACHE")}
cache=${cache:-$work/cache}
mkdir -p "$cache"
roots=()
# A system's mounts go before its files; a folder still mounted is never
# removed (a bound folder's files are not the system's).
unmount_root() {
    local mount
    for mount in var/cache/apt/archives dev/pts proc; do
        ! mountpoint -q "$1/$mount" || umount "$1/$mount" || umount -l "$1/$mount" || true
    done
}
remove_root() {
    unmount_root "$1"
    if grep -q -F " $1/" /proc/mounts; then
        echo "left $1: still mounted" >&2
    else
        rm -rf "$1"
    fi
}
cleanup() {
    local pid root
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    for root in "${roots[@]}"; do remove_root "$root"; done
    grep -q -F " $work/" /proc/mounts || rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# new_root RELEASE NAME: a fresh minimal system of RELEASE in $root, made
# from one debootstrap per release and run, its downloads shared.
new_root() {
    local base=$cache/$1-base.tar
    if [ ! -f "$base" ]; then
        local strap=$work/debootstrap-$1
        debootstrap --variant=minbase "$1" "$strap" "$mirror" >"$work/debootstrap-$1.log" 2>&1 || {
            tail -20 "$work/debootstrap-$1.log"
            return 1
        }
        tar -C "$strap" -cf "$base.part" . && mv "$base.part" "$base"
        rm -rf "$strap"
    fi
    root=$work/$1-$2
    roots+=("$root")
    mkdir "$root"
    chmod 755 "$root" # apt's download user reads the lists there
    tar -C "$root" -xf "$base"
    mount -t proc proc "$root/proc"
    # Pseudo-terminals, as every build chroot has them (the tests use some).
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    mkdir -p "$cache/apt-$1/partial"
    mount --bind "$cache/apt-$1" "$root/var/cache/apt/archives"
}
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== the source package"
# The tree as it is now, through an index of its own: the files git knows
# and the new ones it does not ignore, uncommitted changes included.
index=$work/index
cp "$(git rev-parse --git-path index)" "$index"
GIT_INDEX_FILE=$index git add -A .
tree=$(GIT_INDEX_FILE=$index git write-tree)
source_dir=$work/source
mkdir "$source_dir"
scripts/orig-tarball.sh "$tree" "$source_dir" >/dev/null
git archive --prefix="quentra-$upstream/" "$tree" | tar -C "$source_dir" -xf -
# What the checks compare with and the installed tests run from: this
# snapshot, whatever changes in the tree meanwhile.
tree_dir=$source_dir/quentra-$upstream
if (cd "$source_dir/quentra-$upstream" && dpkg-buildpackage -S -us -uc -d) >"$work/source.log" 2>&1; then
    ok "scripts/orig-tarball.sh, dpkg-buildpackage -S: quentra_$version.dsc"
else
    cat "$work/source.log"
    exit 1
fi

# build_release RELEASE WHO: in a fresh RELEASE, apt-get build-dep ./ and
# dpkg-buildpackage -us -uc with the tests, as root or as an ordinary user;
# then that release's lintian; with --twice, for the first release, once
# more elsewhere. What it finds goes to $work/RELEASE.result.
build_release() {
    local release=$1 who=$2 started=$SECONDS
    new_root "$release" build
    mkdir "$root/build"
    cp "$source_dir/quentra_$upstream.orig.tar.xz" "$source_dir/quentra_$version.dsc" \
        "$source_dir/quentra_$version.debian.tar.xz" "$root/build/"
    (cd "$root/build" && dpkg-source -q -x "quentra_$version.dsc" 2>/dev/null)
    in_root apt-get update -q >/dev/null
    in_root sh -c "cd /build/quentra-$upstream && apt-get build-dep -y -q --no-install-recommends ./" \
        >"$work/$release-build-dep.log" 2>&1 || { tail -30 "$work/$release-build-dep.log"; return 1; }
    echo "build dependencies: $(grep -c '^Setting up' "$work/$release-build-dep.log") packages"
    local as=(chroot "$root")
    if [ "$who" = user ]; then
        in_root useradd --create-home builder
        local ids
        ids=$(in_root id -u builder):$(in_root id -g builder) # the host knows no builder
        chown -R "$ids" "$root/build"
        as=(chroot --userspec="$ids" "$root")
    fi
    if "${as[@]}" env -i PATH=/usr/bin:/bin HOME="$([ "$who" = user ] && echo /home/builder || echo /root)" \
        DEB_BUILD_OPTIONS="parallel=$jobs" sh -c "cd /build/quentra-$upstream && dpkg-buildpackage -us -uc" \
        >"$work/$release-build.log" 2>&1; then
        echo "ok: $release, as $who: dpkg-buildpackage -us -uc in $((SECONDS - started)) s (with the fresh system)"
    else
        tail -80 "$work/$release-build.log"
        echo "FAIL: $release, as $who: dpkg-buildpackage -us -uc"
        return 1
    fi
    # What each test said, the passed ones' too (ctest shows only failures).
    cp "$root/build/quentra-$upstream/debian/build/Testing/Temporary/LastTest.log" "$work/$release-tests.log"
    mkdir -p "$out/$release"
    cp "$root/build/"*.deb "$root/build/"*.dsc "$root/build/"*.tar.xz "$root/build/"*.changes \
        "$root/build/"*.buildinfo "$out/$release/"

    # That release's lintian, on the source and the binary packages. One
    # tag is left out where lintian predates the Standards-Version (bookworm's
    # knows policy up to 4.6.2): newer-standards-version says only that.
    in_root apt-get install -y -q --no-install-recommends lintian >"$work/$release-lintian-install.log" 2>&1 ||
        { tail -20 "$work/$release-lintian-install.log"; return 1; }
    local standards suppress=()
    standards=$(sed -n 's/^Standards-Version: *//p' "$root/build/quentra-$upstream/debian/control")
    grep -q -E "\"version\" *: *\"$standards(\\.0)?\"" "$root/usr/share/lintian/data/debian-policy/releases.json" ||
        suppress=(--suppress-tags newer-standards-version)
    echo "lintian $(in_root lintian --version | sed 's/^Lintian v//')${suppress:+ (not knowing Standards-Version $standards: newer-standards-version left out)}"
    in_root lintian --pedantic -I "${suppress[@]}" "/build/quentra_${version}_amd64.changes" 2>&1 |
        grep -v "running with root privileges" >"$work/$release-lintian.log" || true

    if [ -n "$twice" ] && [ "$release" = "${builds[0]%%:*}" ]; then
        mkdir -p "$root/second-build-folder"
        cp "$root/build/quentra_$upstream.orig.tar.xz" "$root/build/quentra_$version.dsc" \
            "$root/build/quentra_$version.debian.tar.xz" "$root/second-build-folder/"
        (cd "$root/second-build-folder" && dpkg-source -q -x "quentra_$version.dsc" 2>/dev/null)
        started=$SECONDS
        if in_root env DEB_BUILD_OPTIONS="parallel=$jobs nocheck" sh -c \
            "cd /second-build-folder/quentra-$upstream && dpkg-buildpackage -us -uc -b" \
            >"$work/$release-second-build.log" 2>&1; then
            echo "ok: $release: built again elsewhere, as root, without the tests, in $((SECONDS - started)) s"
        else
            tail -40 "$work/$release-second-build.log"
            echo "FAIL: $release: the second build"
            return 1
        fi
        mkdir -p "$out/$release/second-build"
        cp "$root/second-build-folder/"*.deb "$out/$release/second-build/"
    fi
    remove_root "$root"
}

echo "== dpkg-buildpackage -us -uc in fresh systems: ${builds[*]} (parallel=$jobs each)"
pids=()
for build in "${builds[@]}"; do
    roots+=("$work/${build%%:*}-build") # new_root's name for it, cleaned up here
    (build_release "${build%%:*}" "${build#*:}") >"$work/${build%%:*}.result" 2>&1 &
    pids+=($!)
done
built=()
for i in "${!builds[@]}"; do
    release=${builds[$i]%%:*}
    if wait "${pids[$i]}"; then
        built+=("$release")
    else
        fail "$release: the build (below)"
    fi
    sed 's/^/  /' "$work/$release.result"
done
[ ${#built[@]} -gt 0 ] || exit 1

for release in "${built[@]}"; do
    echo "== $release: the packages"
    dir=$out/$release
    log=$work/$release-build.log
    # The tests ran in the build (dh_auto_test), the display test left out,
    # and none was skipped for want of a package.
    grep -q "tests passed" "$log" && ok "the tests ran: $(grep "tests passed" "$log")" ||
        fail "the project's tests did not run in the build"
    tests=$work/$release-tests.log
    skipped=$(grep -E "SKIPPED: .*(not installed|Debian package)|skipped: .*(no setfattr|no setfacl|no strace|neither setpriv)" "$tests" || true)
    [ -z "$skipped" ] && ok "no test skipped for a missing package" || fail "skipped in the build: $skipped"
    # What else was left out, and why (a file system to fill needs a mount
    # namespace, which a chroot refuses; becoming another user needs root):
    # shown, not failed.
    grep -E "^skipped|^\\[  SKIPPED \\] [A-Za-z_]+\\.[A-Za-z_]+ \\(" "$tests" | sed 's/ ([0-9]* ms)$//' | sort -u |
        sed 's/^/  left out: /' || true
    warnings=$(grep -E "warning:" "$log" | grep -v -E "^dpkg-|^dh_|^dpkg-source" || true)
    [ -z "$warnings" ] && ok "no compiler warning" || fail "warnings in the build:"$'\n'"$warnings"
    for file in "quentra_$version.dsc" "quentra_$version.debian.tar.xz" "quentra_$upstream.orig.tar.xz"; do
        [ -f "$dir/$file" ] || fail "dpkg-buildpackage -us -uc made no $file"
    done
    cmp -s "$dir/quentra_$upstream.orig.tar.xz" "$source_dir/quentra_$upstream.orig.tar.xz" ||
        fail "the source package's upstream tarball is not scripts/orig-tarball.sh's"
    rm -rf "$work/files" "$work/debug"
    mkdir "$work/files" "$work/debug"
    for package in quentra quentra-convert; do
        for deb in "$dir/${package}_${version}_amd64.deb" "$dir/${package}-dbgsym_${version}_amd64.deb"; do
            [ -f "$deb" ] || { fail "no $(basename "$deb")"; continue 2; }
        done
        dpkg-deb -x "$dir/${package}_${version}_amd64.deb" "$work/files/$package"
        dpkg-deb -x "$dir/${package}-dbgsym_${version}_amd64.deb" "$work/debug/$package"
        binary=$work/files/$package/usr/bin/$package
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
        [ -f "$work/debug/$package/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
            problems+=("no debug symbols in $package-dbgsym")
        if [ ${#problems[@]} -eq 0 ]; then
            ok "$package: PIE, RELRO, BIND_NOW, stack protector, fortified; symbols in $package-dbgsym"
        else
            fail "$package: ${problems[*]}"
        fi
        # The other program is not in this package.
        other=$([ "$package" = quentra ] && echo quentra-convert || echo quentra)
        [ ! -e "$work/files/$package/usr/bin/$other" ] || fail "$package holds $other too"
        doc=$work/files/$package/usr/share/doc/$package
        for file in copyright changelog.gz changelog.Debian.gz README.md.gz; do
            [ -f "$doc/$file" ] || fail "no /usr/share/doc/$package/$file"
        done
        zcat "$doc/changelog.gz" 2>/dev/null | cmp -s - "$tree_dir/CHANGELOG.md" &&
            ok "$package: CHANGELOG.md is /usr/share/doc/$package/changelog.gz" || fail "$package: changelog.gz is not CHANGELOG.md"
        zcat "$doc/README.md.gz" 2>/dev/null | cmp -s - "$tree_dir/README.md" || fail "$package: README.md.gz is not README.md"
        # Every file's date is the changelog's, or earlier.
        epoch=$(dpkg-parsechangelog -l "$tree_dir/debian/changelog" -S Timestamp)
        newer=$(dpkg-deb --fsys-tarfile "$dir/${package}_${version}_amd64.deb" | tar -t -v --full-time |
            awk -v limit="$(date -u -d "@$epoch" '+%F %T')" '{ stamp = $4 " " substr($5, 1, 8); if (stamp > limit) print $6 }')
        [ -z "$newer" ] && ok "$package: no file dated after the changelog entry" || fail "$package: dated after SOURCE_DATE_EPOCH: $newer"
    done
    depends=$(dpkg-deb -f "$dir/quentra-convert_${version}_amd64.deb" Depends)
    grep -q -i -E "qt|libgl|libx11|dbus" <<<"$depends" && fail "quentra-convert depends on a display stack: $depends" ||
        ok "quentra-convert depends on: $depends"
    depends=$(dpkg-deb -f "$dir/quentra_${version}_amd64.deb" Depends)
    grep -q -F "quentra-convert (= $version)" <<<"$depends" && ok "quentra depends on quentra-convert (= $version)" ||
        fail "quentra's Depends: $depends"

    said=$(cat "$work/$release-lintian.log")
    [ -z "$said" ] && ok "lintian --pedantic -I ($release's) on the source and binary packages: no tag" ||
        fail "lintian ($release's):"$'\n'"$said"

    if [ -d "$dir/second-build" ]; then
        for package in "$dir/second-build/"*.deb; do
            if cmp -s "$package" "$dir/$(basename "$package")"; then
                ok "$(basename "$package"): the same bytes from the second build"
            else
                fail "$(basename "$package") differs between the builds"
                diff <(dpkg-deb -c "$package") <(dpkg-deb -c "$dir/$(basename "$package")") | head -20 || true
            fi
        done
    fi
done

# The one package of 1.0.0-1, which held both programs, made again from the
# two packages' files: what an upgrade meets on a user's machine.
one_package() { # DIR RESULT
    local made=$work/one-package
    rm -rf "$made"
    dpkg-deb -R "$1/quentra_${version}_amd64.deb" "$made"
    dpkg-deb -x "$1/quentra-convert_${version}_amd64.deb" "$made"
    rm -rf "$made/usr/share/doc/quentra-convert"
    local depends
    depends=$( (dpkg-deb -f "$1/quentra_${version}_amd64.deb" Depends | tr ',' '\n'
        dpkg-deb -f "$1/quentra-convert_${version}_amd64.deb" Depends | tr ',' '\n') |
        sed 's/^ *//; /^quentra-convert /d; /^$/d' | sort -u | paste -sd, | sed 's/,/, /g')
    sed -i "s/^Version: .*/Version: ${upstream}-1/; s/^Depends: .*/Depends: $depends/" "$made/DEBIAN/control"
    (cd "$made" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$made/DEBIAN/md5sums"
    dpkg-deb --root-owner-group -b "$made" "$2" >/dev/null
}

for release in "${built[@]}"; do
    echo "== $release: installed, used, purged and upgraded in a fresh system"
    dir=$out/$release
    new_root "$release" install
    mkdir "$root/tmp/source"
    cp "$dir/quentra_${version}_amd64.deb" "$dir/quentra-convert_${version}_amd64.deb" "$root/tmp/"
    cp -r "$tree_dir/debian" "$tree_dir/samples" "$tree_dir/tests" "$root/tmp/source/"
    in_root apt-get update -q >/dev/null
    before=$(in_root dpkg-query -W -f='${Package}\n' | sort)
    if in_root apt-get install -y -q --no-install-recommends "./tmp/quentra-convert_${version}_amd64.deb" \
        >"$work/install.log" 2>&1; then
        added=$(comm -13 <(echo "$before") <(in_root dpkg-query -W -f='${Package}\n' | sort))
        ok "apt-get install ./quentra-convert_${version}_amd64.deb: $(wc -l <<<"$added") packages"
        display=$(grep -E "qt6|libgl|mesa|dbus|libx11|libxcb|wayland" <<<"$added" || true)
        [ -z "$display" ] && ok "quentra-convert brings no Qt, Mesa, X, Wayland or D-Bus" ||
            fail "quentra-convert brought: $(echo $display)"
    else
        cat "$work/install.log"
        fail "apt-get install ./quentra-convert_${version}_amd64.deb"
    fi
    # The packages' own tests, as autopkgtest runs them: from the source
    # tree, each with what its Depends installs.
    if in_root sh -c 'cd /tmp/source && AUTOPKGTEST_TMP=$(mktemp -d) debian/tests/convert' >"$work/autopkgtest.log" 2>&1; then
        ok "debian/tests/convert with quentra-convert alone: $(grep -c '^ok' "$work/autopkgtest.log") checks"
    else
        grep -v '^ok' "$work/autopkgtest.log"
        fail "debian/tests/convert"
    fi
    if in_root apt-get install -y -q --no-install-recommends "./tmp/quentra_${version}_amd64.deb" >"$work/install.log" 2>&1; then
        ok "apt-get install ./quentra_${version}_amd64.deb"
    else
        cat "$work/install.log"
        fail "apt-get install ./quentra_${version}_amd64.deb"
    fi
    if in_root sh -c 'cd /tmp/source && AUTOPKGTEST_TMP=$(mktemp -d) debian/tests/window' >"$work/autopkgtest.log" 2>&1; then
        ok "debian/tests/window: $(grep -c '^ok' "$work/autopkgtest.log") checks"
    else
        grep -v '^ok' "$work/autopkgtest.log"
        fail "debian/tests/window"
    fi
    said=$(in_root /usr/bin/quentra --version 2>&1) || true
    [ "$said" = "quentra $upstream" ] && ok "quentra --version: $said" || fail "quentra --version: $said"
    said=$(in_root /usr/bin/quentra one.not two.not 2>&1) && status=0 || status=$?
    [ "$status" -eq 2 ] && ok "quentra one.not two.not: usage, exit 2, without a display" ||
        fail "quentra one.not two.not: exit $status: $said"
    for page in quentra quentra-convert; do
        [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
    done

    in_root apt-get install -y -q --no-install-recommends desktop-file-utils appstream shared-mime-info \
        libglib2.0-bin libfile-mimeinfo-perl >/dev/null 2>&1 || fail "could not install the validators"
    said=$(in_root desktop-file-validate /usr/share/applications/quentra.desktop 2>&1) &&
        [ -z "$said" ] && ok "desktop-file-validate" || fail "desktop-file-validate: $said"
    if said=$(in_root sh -c 'appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml' 2>&1); then
        ok "appstreamcli validate: $(tail -1 <<<"$said")"
    else
        fail "appstreamcli validate: $said"
    fi
    # Both types claim *.not at the same weight; the content decides, for GLib
    # and for File::MimeInfo alike.
    cp "$tree_dir/samples/clinic-record.not" "$root/tmp/notes.not"
    cp "$tree_dir/tests/mime/mup.not" "$root/tmp/music.not"
    for pair in notes:text/x-epidata-notes music:text/x-mup; do
        file=/tmp/${pair%%:*}.not
        type=$(in_root gio info -a standard::content-type "$file" | sed -n 's/.*content-type: //p')
        [ "$type" = "${pair#*:}" ] && ok "gio: ${pair%%:*}.not is $type" || fail "gio: ${pair%%:*}.not is $type, not ${pair#*:}"
        type=$(in_root mimetype -b "$file")
        [ "$type" = "${pair#*:}" ] && ok "mimetype: ${pair%%:*}.not is $type" ||
            fail "mimetype: ${pair%%:*}.not is $type, not ${pair#*:}"
    done

    leftovers() {
        (cd "$root" && ls -d usr/bin/quentra* usr/share/doc/quentra* usr/share/man/man1/quentra* \
            usr/share/applications/quentra.desktop usr/share/metainfo/*uentra* usr/share/mime/packages/quentra.xml \
            usr/share/icons/hicolor/*/apps/quentra.* var/lib/dpkg/info/quentra* 2>/dev/null || true)
    }
    in_root apt-get purge -y -q quentra quentra-convert >/dev/null 2>&1 || fail "apt-get purge quentra quentra-convert"
    left=$(leftovers)
    [ -z "$left" ] && ok "purged: nothing left" || fail "left after the purge: $left"

    one_package "$dir" "$root/tmp/quentra_${upstream}-1_amd64.deb"
    if in_root apt-get install -y -q --no-install-recommends "./tmp/quentra_${upstream}-1_amd64.deb" >"$work/install.log" 2>&1 &&
        in_root quentra-convert -o /tmp/old.txt /tmp/notes.not >/dev/null; then
        ok "the one package quentra ${upstream}-1 installed"
    else
        cat "$work/install.log"
        fail "the one package quentra ${upstream}-1"
    fi
    if in_root apt-get install -y -q --no-install-recommends "./tmp/quentra_${version}_amd64.deb" \
        "./tmp/quentra-convert_${version}_amd64.deb" >"$work/install.log" 2>&1; then
        owner=$(in_root dpkg-query -S /usr/bin/quentra-convert | cut -d: -f1)
        versions=$(in_root dpkg-query -W -f='${Package} ${Version}\n' quentra quentra-convert | paste -sd, -)
        [ "$owner" = quentra-convert ] && [ "$versions" = "quentra $version,quentra-convert $version" ] &&
            in_root quentra-convert -o /tmp/new.txt /tmp/notes.not >/dev/null && cmp -s "$root/tmp/old.txt" "$root/tmp/new.txt" &&
            ok "upgraded from the one package ${upstream}-1 to both: $versions" ||
            fail "after the upgrade: /usr/bin/quentra-convert is $owner's; $versions"
    else
        cat "$work/install.log"
        fail "the upgrade from the one package ${upstream}-1"
    fi
    in_root apt-get purge -y -q quentra quentra-convert >/dev/null 2>&1 || fail "apt-get purge after the upgrade"
    left=$(leftovers)
    [ -z "$left" ] && ok "purged after the upgrade: nothing left" || fail "left after the purge: $left"
    remove_root "$root"
done

[ $failures -eq 0 ] && echo "debian packages: PASS (${built[*]}; packages in $out)"
exit $((failures > 0))
