#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the upstream tarball of the Debian source package,
# quentra_VERSION.orig.tar.xz, with git archive: the files of a git tree in
# one folder quentra-VERSION, debian/ left out (the source package carries
# it in its own .debian.tar.xz). VERSION is debian/changelog's upstream
# version, which must be CMakeLists.txt's project() version.
# Usage: scripts/orig-tarball.sh [TREE [OUT_DIR]]
#   TREE: a tag, commit or tree; by default the release's tag vVERSION
#   OUT_DIR: by default the folder above the source tree, where
#   dpkg-buildpackage looks for it
# Then, in the source tree: dpkg-buildpackage -us -uc
# The same tree gives the same bytes: git archive dates every file by the
# commit (a tree without a commit by now), and xz packs the same input the
# same way.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(dpkg-parsechangelog -S Version)
upstream=${version#*:}
upstream=${upstream%-*}
project=$(sed -n 's/^project(Quentra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$upstream" = "$project" ] ||
    { echo "debian/changelog names $version, CMakeLists.txt's project() $project" >&2; exit 1; }
tree=${1:-v$upstream}
out=${2:-..}
if ! git rev-parse --verify -q "$tree^{tree}" >/dev/null; then
    echo "no tag or tree $tree here: tag the release (git tag -a v$upstream) or name a commit" >&2
    exit 1
fi
tarball=$out/quentra_$upstream.orig.tar.xz
git archive --format=tar --prefix="quentra-$upstream/" "$tree" ':(exclude)debian' | xz -6 -T1 >"$tarball.part"
mv "$tarball.part" "$tarball"
echo "$tarball (from $tree)"
