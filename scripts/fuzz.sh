#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the two fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them, seeded with our fixtures, the
# time shared between them: the conversion of any bytes, and the table
# formats in every code page (its inputs start with two bytes that choose
# the format and the code page).
# Usage: scripts/fuzz.sh [SECONDS]   (default 60, in all)
# An input that breaks a check is saved as crash-* in the current folder;
# add it to tests/fuzz/regressions/ (the conversion fuzzer's) or
# tests/fuzz/regressions/formats/ (the formats fuzzer's) so that the
# regular tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-deps.sh clang libclang-rt-14-dev cmake ninja-build
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUENTRA_FUZZ=ON -DQUENTRA_GUI=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j2 --target conversion_fuzzer formats_fuzzer
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir "$corpus/conversion" "$corpus/formats"
cp tests/fixtures/*.not samples/*.not "$corpus/conversion"/
find tests/fuzz/regressions -maxdepth 1 -type f ! -name '.*' -exec cp {} "$corpus/conversion"/ \;
find tests/fuzz/regressions/formats -maxdepth 1 -type f ! -name '.*' -exec cp {} "$corpus/formats"/ \;
# Each notes file behind each of the four formats' bytes, the code page a
# different one each time.
i=0
for notes in tests/fixtures/*.not samples/*.not; do
    for format in 0 1 2 3; do
        printf "\\$(printf %03o $((format | (i & 1) << 2)))\\$(printf %03o $(((i * 4 + format) % 256)))" \
            >"$corpus/formats/$i-$format"
        cat "$notes" >>"$corpus/formats/$i-$format"
    done
    i=$((i + 1))
done
half=$((seconds / 2))
# The formats fuzzer's scratch files (TMPDIR, else /tmp) in memory, where a
# writable /dev/shm offers it: thousands a second.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
for target in conversion formats; do
    echo "== $target fuzzer, $half seconds"
    build-fuzz/tests/fuzz/${target}_fuzzer "$corpus/$target" -dict=tests/fuzz/notes.dict -max_len=16384 \
        -max_total_time="$half" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
done
