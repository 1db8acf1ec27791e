#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Where the formats fuzzer's checks put the xlsx writer's scratch files:
# in a folder of their own in TMPDIR (not in a fixed /dev/shm, which a build
# chroot may have read-only or not at all), removed again when the run
# ends; a TMPDIR it cannot use is said, not passed over.
# Usage: scratch_folder_test.sh FORMATS_FUZZ_REPLAY NOTESFILE
source "$(dirname "$0")/../checks.sh"
replay=$1
notes=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quentra scratch.XXXXXX")
trap 'rm -rf "$work"' EXIT
ulimit -c 0 # the refused run aborts, as the fuzzer's broken properties do

shm_folders() { ls -d /dev/shm/quentra-formats-fuzz-* 2>/dev/null | sort; }
before=$(shm_folders)
mkdir "$work/tmp"
TMPDIR=$work/tmp "$replay" --each-choice "$notes" >"$work/log" 2>&1
check "replayed in every format with TMPDIR set" 0 "$?"
check "nothing left in TMPDIR" "" "$(ls -A "$work/tmp")"
check "nothing new in /dev/shm" "$before" "$(shm_folders)"

TMPDIR=$work/missing "$replay" --each-choice "$notes" >"$work/log" 2>&1
status=$?
check "a TMPDIR that does not exist stops the run" yes "$([ "$status" -ne 0 ] && echo yes || echo "no ($status)")"
check "and is named" yes "$(grep -q -F "in $work/missing:" "$work/log" && echo yes || cat "$work/log")"
check "nothing made in /dev/shm instead" "$before" "$(shm_folders)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
