#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Converts long notes into every format under a range of address-space
# limits (ulimit -v): each run must end by itself, converted (exit 0) or
# refused with "Out of memory." (exit 1) and the old output left byte for
# byte, never by a signal (a library meeting a failed allocation crashed
# before: 139). Runs the plain build (a sanitizer's shadow memory does not
# fit under such limits), in well under two minutes.
# Usage: scripts/check-memory-limits.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
convert=$(realpath "$build/cli/quentra-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tests/checks.sh

# A single note of SIZE bytes: letters, blanks, letters above 127 in
# Windows-1252, XML's special characters, control characters (which xlsx
# writes as U+FFFD) and TABs, so that every escaping path is taken.
long_note() { # NAME SIZE
    python3 - "$work/$1" "$2" <<'EOF'
import random, sys
random.seed(7)
size = int(sys.argv[2])
with open(sys.argv[1], "wb") as f:
    f.write(b"Data entry notes for clinic.rec\r\n--------\r\n12.05.04 09:41 Record 1  Field: F : ")
    f.write(bytes(random.choice(b"abcdefgh \xe9\xfc<&>\x01\x09") for _ in range(size)))
    f.write(b"\r\n12.05.04 09:42 Record 2  Field: G : short\r\n")
EOF
}
# Many short notes: the per-row paths.
many_notes() { # NAME COUNT
    python3 - "$work/$1" "$2" <<'EOF'
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"Data entry notes for clinic.rec\r\n--------\r\n")
    for i in range(int(sys.argv[2])):
        f.write(b"12.05.04 09:41 Record %d  Field: WEIGHT : scale broken, estimated \xe9 %d\r\n" % (i % 900, i))
EOF
}

long_note long1.not 1000000
long_note long8.not 8000000
long_note long20.not 20000000
many_notes many.not 100000

runs=0
converted=0
for limit in 60000 120000 250000 400000; do
    for notes in long1.not long8.not long20.not many.not; do
        for format in tsv csv xlsx dta sav; do
            out="$work/out.$format"
            printf 'the old output\n' >"$out"
            status=0
            (ulimit -v "$limit" && exec "$convert" -f "$format" -o "$out" "$work/$notes") \
                >"$work/stdout" 2>"$work/stderr" || status=$?
            runs=$((runs + 1))
            case="ulimit -v $limit, $notes, $format"
            if [ "$status" -eq 0 ]; then
                converted=$((converted + 1))
                check "$case: an output written" yes "$([ -s "$out" ] && ! cmp -s "$out" <(printf 'the old output\n') && echo yes || echo no)"
            else
                check "$case: exit status 1, not a signal" 1 "$status"
                check "$case: the failure" "quentra-convert: $work/$notes: Out of memory." \
                    "$(grep -v 'longer than one cell\|cannot hold\|read in code page' "$work/stderr")"
                check "$case: the old output kept" "the old output" "$(cat "$out")"
            fi
            check "$case: nothing left beside the output" "out.$format" "$(cd "$work" && ls out.* .quentra* 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
            rm -f "$out"
        done
    done
done
echo "memory limits: $runs runs, $converted converted, the rest out of memory; $passed checks passed, $failed failed"
[ "$failed" -eq 0 ]
