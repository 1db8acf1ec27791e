#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library's unit tests with ThreadSanitizer and runs them: a run
# parses large files on several threads, and the tests cut even small ones
# into many chunks, so that every way the threads meet is run.
# Usage: scripts/test-threads.sh [BUILD_DIR]   (default build-threads)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-threads}
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENTRA_GUI=OFF \
    -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j2 --target conversion_tests
TSAN_OPTIONS=halt_on_error=1 "$build/tests/conversion_tests"
