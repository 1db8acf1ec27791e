#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the conversion fuzzer (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it, seeded with our fixtures.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60)
# An input that breaks the conversion is saved as crash-* in the current
# folder; add it to tests/fuzz/regressions/ so the regular tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-deps.sh clang libclang-rt-14-dev cmake ninja-build
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUENTRA_FUZZ=ON -DQUENTRA_GUI=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j2
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp tests/fixtures/*.not samples/*.not tests/fuzz/regressions/* "$corpus"/ 2>/dev/null || true
build-fuzz/tests/fuzz/conversion_fuzzer "$corpus" -dict=tests/fuzz/notes.dict -max_len=16384 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
