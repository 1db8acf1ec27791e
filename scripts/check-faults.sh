#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The converter against an unusable temporary folder and against signals,
# in every format, to a file and to standard output: a temporary folder
# that is missing, no folder, closed to writing (strace refusing its
# opens), full (a small tmpfs) or failing (strace: an I/O error on a
# spool's first write) must leave the run converted, through the
# output's folder, or failed with a message that names the folder at fault,
# the old output byte for byte and nothing of the run left anywhere; a
# signal that ends the run leaves the same. Needs strace (and, for the
# full tmpfs, root to mount one in a namespace of its own).
# Usage: scripts/check-faults.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
convert=$(realpath "$build/cli/quentra-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tests/checks.sh
command -v strace >/dev/null || { echo "check-faults: strace is missing (scripts/install-deps.sh installs it)"; exit 1; }

# Notes of 3 MB: several spool writes, a workbook of some size.
python3 - "$work/notes.not" <<'EOF'
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"Data entry notes for clinic.rec\r\n--------\r\n")
    for i in range(30000):
        f.write(b"12.05.04 09:41 Record %d  Field: WEIGHT : estimated \xe9 <&> %d\r\n" % (i % 700, i))
EOF
mkdir "$work/tmp" "$work/out"
printf 'not a folder' >"$work/plain"

# What is left of a run in the temporary folder and beside the output.
leftovers() { (cd "$work" && ls -A tmp out | grep -v '^tmp:$\|^out:$\|^$\|^o\.\(csv\|xlsx\|dta\|sav\|tsv\)$' || true); }

failure_text() { # ERRNO
    case $1 in
    ENOENT | ENOTDIR) printf 'Ung\xc3\xbcltiger Dateiname.' ;;
    EACCES) printf 'Dateizugriff verweigert.' ;;
    ENOSPC) printf 'E/A-Fehler 28.' ;;
    EIO) printf 'E/A-Fehler 5.' ;;
    esac
}

# TMPDIR | strace's injection ("" for none) | the failure's errno to a file ("" when it converts)
cases=(
    "$work/missing||"
    "$work/plain||"
    "$work/tmp|openat:error=EACCES||"
    "$work/tmp|pwrite64:error=EIO:when=1|EIO"
)
stdout_errno() { # the errno of the standard-output run
    case $1 in
    "$work/missing" | "$work/plain") echo ENOENT ;;
    *) case $2 in
        openat*) echo EACCES ;;
        *EIO*) echo EIO ;;
        esac ;;
    esac
}

for format in csv xlsx dta sav; do
    "$convert" -f "$format" -o "$work/ref.$format" "$work/notes.not" >/dev/null 2>&1
    for c in "${cases[@]}"; do
        IFS='|' read -r temporary inject to_file <<<"$c"
        # csv to a file is written as it is read, without a spool: a
        # spool's failing write never meets it.
        [ "$format" = csv ] && to_file=""
        # Opens refused only in the temporary folder; a spool's first write
        # failed (strace counts each thread's calls on its own, so a failure
        # "once" is once a thread).
        wrap=()
        case $inject in
        openat*) wrap=(strace -f -qq -o /dev/null -P "$temporary" -e trace=openat -e "inject=$inject") ;;
        pwrite64*) wrap=(strace -f -qq -o /dev/null -e trace=pwrite64 -e "inject=$inject") ;;
        esac
        name="$format, TMPDIR ${temporary#"$work"/}${inject:+, $inject}"
        printf 'the old output\n' >"$work/out/o.$format"
        status=0
        TMPDIR=$temporary "${wrap[@]}" "$convert" -f "$format" -o "$work/out/o.$format" "$work/notes.not" \
            >/dev/null 2>"$work/stderr" || status=$?
        grep -v 'cannot hold\|does not define\|read in code page' "$work/stderr" >"$work/said" || true
        if [ -z "$to_file" ]; then
            check "$name: converted" "0 " "$status $(cat "$work/said")"
            if [ "$format" = csv ]; then
                check "$name: the same bytes" "$(md5sum <"$work/ref.csv")" "$(md5sum <"$work/out/o.csv")"
            else
                check "$name: an output" yes "$([ -s "$work/out/o.$format" ] && ! grep -q 'the old output' "$work/out/o.$format" && echo yes || echo no)"
            fi
        else
            check "$name: failed" 1 "$status"
            check "$name: the folder named" "quentra-convert: temporary folder $temporary: $(failure_text "$to_file")" "$(cat "$work/said")"
            check "$name: the old output kept" "the old output" "$(cat "$work/out/o.$format")"
        fi
        check "$name: nothing left" "" "$(leftovers)"
        # Standard output has no folder to fall back on.
        status=0
        TMPDIR=$temporary "${wrap[@]}" "$convert" -f "$format" -o - "$work/notes.not" >/dev/null 2>"$work/stderr" || status=$?
        grep -v 'cannot hold\|does not define\|read in code page' "$work/stderr" >"$work/said" || true
        check "$name, to standard output: failed" 1 "$status"
        check "$name, to standard output: the folder named" \
            "quentra-convert: temporary folder $temporary: $(failure_text "$(stdout_errno "$temporary" "$inject")")" "$(cat "$work/said")"
        check "$name, to standard output: nothing left" "" "$(leftovers)"
    done
done

# A full temporary folder: a tmpfs of 1 MB in a mount namespace of its own.
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    for format in csv xlsx dta sav; do
        printf 'the old output\n' >"$work/out/o.$format"
        status=0
        unshare -m bash -c 'mount -t tmpfs -o size=1m tmpfs "$1" && TMPDIR=$1 exec "$2" -f "$3" -o "$4" "$5"' _ \
            "$work/tmp" "$convert" "$format" "$work/out/o.$format" "$work/notes.not" >/dev/null 2>"$work/stderr" || status=$?
        grep -v 'cannot hold\|does not define\|read in code page' "$work/stderr" >"$work/said" || true
        check "$format, TMPDIR a full tmpfs: converted through the output's folder" "0 " "$status $(cat "$work/said")"
        [ "$format" = csv ] && check "$format, TMPDIR a full tmpfs: the same bytes" "$(md5sum <"$work/ref.csv")" "$(md5sum <"$work/out/o.csv")"
        check "$format, TMPDIR a full tmpfs: nothing left" "" "$(leftovers)"
    done
else
    echo "check-faults: no full tmpfs (needs root and mount namespaces), skipped"
fi

# Signals that end the run, at a few moments of it: the old output and
# nothing else.
python3 - "$work/big.not" <<'EOF'
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"Data entry notes for clinic.rec\r\n--------\r\n")
    line = b"12.05.04 09:41 Record 17  Field: WEIGHT : scale broken, estimated value taken from the card\r\n"
    f.write(line * 600000)
EOF
for format in tsv csv dta sav; do
    "$convert" -f "$format" -o "$work/big-ref.$format" "$work/big.not" >/dev/null 2>&1
    for signal in TERM INT HUP QUIT; do
        for delay in 0.05 0.3; do
            printf 'the old output\n' >"$work/out/o.$format"
            TMPDIR=$work/tmp "$convert" -f "$format" -o "$work/out/o.$format" "$work/big.not" >/dev/null 2>&1 &
            pid=$!
            sleep "$delay"
            kill -s "$signal" "$pid" 2>/dev/null || true
            status=0
            wait "$pid" || status=$?
            name="$format, SIG$signal after ${delay} s"
            if [ "$status" -ne 0 ]; then
                check "$name: ended by the signal" "$((128 + $(kill -l "$signal")))" "$status"
                # A signal after the output took the old one's place finds
                # it whole (dta and sav hold the time they were written:
                # their size tells).
                if ! grep -q '^the old output$' "$work/out/o.$format"; then
                    check "$name: the old output, or the whole new one" "$(stat -c %s "$work/big-ref.$format")" \
                        "$(stat -c %s "$work/out/o.$format")"
                    [ "$format" = tsv ] || [ "$format" = csv ] &&
                        check "$name: the whole new output" "$(md5sum <"$work/big-ref.$format")" "$(md5sum <"$work/out/o.$format")"
                fi
            fi
            check "$name: nothing left" "" "$(leftovers)"
        done
    done
    rm -f "$work/big-ref.$format"
done
echo "faults: $passed checks passed, $failed failed"
[ "$failed" -eq 0 ]
