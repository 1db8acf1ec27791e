#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's archive, whichever of the named packages (or, with
# no names, of everything the build and the tests need) is missing.
set -euo pipefail

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev qt6-base-dev libgl-dev fonts-dejavu-core)
# The window's fonts; what its real-display test drives it with; what checks its install.
BUILD_PACKAGES+=(fonts-liberation2 xvfb openbox xdotool desktop-file-utils shared-mime-info)
# The converter's xlsx, dta and sav formats, and the programs that read them back in the tests.
BUILD_PACKAGES+=(libreadstat-dev readstat libxlsxwriter-dev python3 python3-openpyxl python3-pandas pspp)
# What the output tests set on a file that a replaced output must keep: ACLs, extended attributes.
BUILD_PACKAGES+=(acl attr)

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=("${BUILD_PACKAGES[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
# One package-list update per machine run is enough; CI does its own first.
if [ -z "${QUENTRA_APT_UPDATED:-}" ]; then
    $sudo apt-get update -q
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
