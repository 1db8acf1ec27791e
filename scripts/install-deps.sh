#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's archive, whichever of the named packages (or, with
# no names, of everything the build and the tests need) is missing: as root,
# or through sudo; a user without either is told what to run as root.
set -euo pipefail

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev qt6-base-dev libgl-dev fonts-dejavu-core)
# The window's fonts; what its real-display test drives it with; what checks its install.
BUILD_PACKAGES+=(fonts-liberation2 xvfb openbox xdotool desktop-file-utils shared-mime-info libfile-mimeinfo-perl
    libglib2.0-bin)
# What reads the window as a screen reader does: the accessibility bus, pyatspi, a private D-Bus session, xprop.
BUILD_PACKAGES+=(at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus-daemon dbus-bin dbus-x11 x11-utils)
# The converter's xlsx, dta and sav formats, and the programs that read them back in the tests.
BUILD_PACKAGES+=(libreadstat-dev readstat libxlsxwriter-dev python3 python3-openpyxl python3-pandas python3-jsonschema pspp)
# The spreadsheet that imports a csv, and reads workbooks, in those tests (headless).
BUILD_PACKAGES+=(libreoffice-calc-nogui)
# What the output tests set on a file that a replaced output must keep: ACLs, extended attributes.
BUILD_PACKAGES+=(acl attr)
# What the output tests kill a run with at a chosen system call, and what
# scripts/check-faults.sh injects failures into the converter's calls with.
BUILD_PACKAGES+=(strace)

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=("${BUILD_PACKAGES[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    # Installing needs root: through sudo where it is installed and this
    # user may use it; otherwise say what to run once as root, rather than
    # fail with the shell's "sudo: command not found".
    as_root="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    if ! command -v sudo >/dev/null; then
        cat >&2 <<EOF
These Debian packages are missing: ${missing[*]}
Installing them needs root, and sudo is not installed. Either install them
once as root:

    su - -c '$as_root'

or install sudo and allow yourself to use it, as root (then log in again):

    su - -c 'apt-get install sudo && adduser $(id -un) sudo'

and run this script again.
EOF
        exit 1
    fi
    if ! sudo -v; then
        cat >&2 <<EOF
These Debian packages are missing: ${missing[*]}
sudo did not let $(id -un) install them. Install them once as root:

    su - -c '$as_root'

or allow yourself to use sudo, as root (then log in again):

    su - -c 'adduser $(id -un) sudo'

and run this script again.
EOF
        exit 1
    fi
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
# One package-list update per machine run is enough; CI does its own first.
if [ -z "${QUENTRA_APT_UPDATED:-}" ]; then
    $sudo apt-get update -q
fi
# Another apt run (unattended upgrades, a second build) holds the lock for a
# while: wait for it instead of failing.
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
