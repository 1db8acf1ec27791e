#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The converter's outputs at the file system's edges, for real: a run that
# is killed, cut off or refused leaves the old output or the complete new
# one and nothing else, in its folder or in the temporary folder; an
# output replaced stays what it was (hard links, owner, extended
# attributes, ACLs); outputs that are no file name of their own (/dev/stdout,
# /dev/fd/N, a pipe) get the output and nothing else.
# Usage: cli_outputs_test.sh PATH/TO/quentra-convert FIXTURES_FOLDER
set -u
convert=$1
fixtures=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quentra outputs.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Everything the converter puts in the temporary folder is seen here.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
skipped=0

skip() { # NAME WHY
    skipped=$((skipped + 1))
    printf 'skipped: %s: %s\n' "$1" "$2"
}
listing() { ls -A "$1" | tr '\n' ' '; }
# Are two outputs of one format the same conversion? The binary formats
# carry the time they were written: dta and sav at a fixed width (the same
# size), xlsx in a member of its own (every other member the same).
same_output() { # FORMAT A B
    case $1 in
    tsv | csv) cmp -s "$2" "$3" ;;
    dta | sav) [ -s "$2" ] && [ "$(stat -c %s "$2")" == "$(stat -c %s "$3")" ] ;;
    xlsx) python3 - "$2" "$3" <<'PY' ;;
import sys, zipfile
def members(name):
    with zipfile.ZipFile(name) as z:
        return {i.filename: i.CRC for i in z.infolist() if i.filename != "docProps/core.xml"}
sys.exit(0 if members(sys.argv[1]) == members(sys.argv[2]) else 1)
PY
    esac
}
formats=()
for format in tsv csv xlsx dta sav; do
    if "$convert" -f "$format" -o "$work/probe" "$fixtures/example1.not" 2>&1 >/dev/null |
        grep -q "this build cannot write"; then
        skip "$format" "this build cannot write it"
    else
        formats+=("$format")
    fi
done
rm -f "$work/probe"

# A large notes file: 400,000 notes, 24 MB; its outputs in every format,
# converted undisturbed, are what a run may leave besides the old output.
{
    printf 'Data entry notes for big.rec\r\n--\r\n'
    awk 'BEGIN { for (i = 0; i < 400000; i++)
        printf "12.05.04 09:41 Record %d  Field: A : note %d of some length, %x\r\n", i % 60000, i, (i * 2654435761) % 4294967296 }' 
} >"$work/big.not"
mkdir "$work/complete"
for format in "${formats[@]}"; do
    "$convert" -f "$format" -o "$work/complete/$format" "$work/big.not" >/dev/null 2>&1
done
old="an earlier output"
expected_locked=$(od -An -tx1 "$fixtures/example1.txt")

# Signals during large conversions: SIGKILL and SIGTERM at several moments
# (reading, converting, writing), in every format. The folder holds the
# notes file and the old output or the complete new one, nothing else.
for format in "${formats[@]}"; do
    for signal in KILL TERM; do
        for delay in 0.05 0.2 0.5 1.5; do
            name="$format SIG$signal after ${delay}s"
            dir="$work/signal"
            rm -rf "$dir" && mkdir "$dir"
            ln "$work/big.not" "$dir/n.not" 2>/dev/null || cp "$work/big.not" "$dir/n.not"
            printf '%s' "$old" >"$dir/out"
            "$convert" -f "$format" -o "$dir/out" "$dir/n.not" >/dev/null 2>&1 &
            pid=$!
            sleep "$delay"
            kill -s "$signal" "$pid" 2>/dev/null
            wait "$pid"
            if same_output "$format" "$dir/out" "$work/complete/$format" 2>/dev/null; then
                check "$name: complete output" yes yes
            else
                check "$name: old output" "$old" "$(cat "$dir/out")"
            fi
            check "$name: temporary folder" "" "$(listing "$TMPDIR")"
            left=$(listing "$dir")
            if [ "$signal" = KILL ] && [ "$left" != "n.not out " ]; then
                # A kill in the moment between naming the new file and
                # moving it over the output leaves that name, which no
                # handler can take away; the next run on the output does.
                check "$name: only a staged file left" yes \
                    "$([[ $left =~ ^\.quentra-[0-9]+-[0-9a-f]+\.tmp\ n\.not\ out\ $ ]] && echo yes || echo "no ($left)")"
                "$convert" -f "$format" -o "$dir/out" "$fixtures/example1.not" >/dev/null 2>&1
                left=$(listing "$dir")
            fi
            check "$name: folder" "n.not out " "$left"
        done
    done
done

# A reader that goes away (SIGPIPE) and a file-size limit (SIGXFSZ): a
# write failure, exit 1 with the failure's text, nothing left behind.
for format in "${formats[@]}"; do
    "$convert" -f "$format" -o - "$work/big.not" 2>"$work/stderr" | head -c 10 >/dev/null
    check "$format cut off by head: status" 1 "${PIPESTATUS[0]}"
    check "$format cut off by head: said" "quentra-convert: (standard output): E/A-Fehler 32." "$(cat "$work/stderr")"
    check "$format cut off by head: temporary folder" "" "$(listing "$TMPDIR")"
    dir="$work/limit"
    rm -rf "$dir" && mkdir "$dir"
    printf '%s' "$old" >"$dir/out"
    (ulimit -f 1024 && exec "$convert" -f "$format" -o "$dir/out" "$work/big.not" >/dev/null 2>"$work/stderr")
    check "$format over the size limit: status" 1 "$?"
    check "$format over the size limit: said" "quentra-convert: $dir/out: E/A-Fehler 27." "$(cat "$work/stderr")"
    check "$format over the size limit: old output" "$old" "$(cat "$dir/out")"
    check "$format over the size limit: folder" "out " "$(listing "$dir")"
    check "$format over the size limit: temporary folder" "" "$(listing "$TMPDIR")"
done

# Two runs to one output end with one complete output, not a mix.
dir="$work/two"
mkdir "$dir"
printf 'Data entry notes for other.rec\r\n--\r\n' >"$work/other.not"
head -n 300000 <(yes '12.05.04 09:41 Record 2  Field: B : another note, longer than the first ones are') \
    >>"$work/other.not"
"$convert" -o "$work/complete/other" "$work/other.not" >/dev/null
for round in 1 2 3; do
    "$convert" -o "$dir/out" "$work/big.not" >/dev/null &
    first=$!
    "$convert" -o "$dir/out" "$work/other.not" >/dev/null &
    second=$!
    wait "$first" "$second"
    if cmp -s "$dir/out" "$work/complete/tsv" || cmp -s "$dir/out" "$work/complete/other"; then
        check "two runs, round $round: one complete output" yes yes
    else
        check "two runs, round $round: one complete output" yes no
    fi
    check "two runs, round $round: folder" "out " "$(listing "$dir")"
done

# An output written in place (a hard link) that another program holds a
# lock on: the converter says it waits, on standard error, at once; a
# signal during the wait ends it, the old output whole and nothing left;
# once the lock goes, the output is replaced and the run succeeds.
if command -v flock >/dev/null; then
    # (SIGINT and SIGQUIT come ignored to a command the shell starts in the
    # background, which the converter rightly leaves ignored.)
    for how in "SIGTERM while waiting" "SIGHUP while waiting" "lock released"; do
        dir="$work/locked-output"
        rm -rf "$dir" && mkdir "$dir"
        printf '%s' "$old" >"$dir/o.txt"
        ln "$dir/o.txt" "$dir/l"
        flock -s "$dir/o.txt" sleep 30 &
        holder=$!
        sleep 0.2
        "$convert" -o "$dir/o.txt" "$fixtures/example1.not" >"$work/stdout" 2>"$work/stderr" &
        pid=$!
        for _ in $(seq 100); do [ -s "$work/stderr" ] && break; sleep 0.05; done
        check "locked output, $how: said at once" \
            "quentra-convert: $dir/o.txt: another program holds the file; waiting until it releases it" \
            "$(cat "$work/stderr")"
        case $how in
        SIG*)
            signal=${how%% *}
            kill -s "${signal#SIG}" "$pid"
            wait "$pid"
            status=$?
            check "locked output, $how: ended by it" "$((128 + $(kill -l "${signal#SIG}")))" "$status"
            check "locked output, $how: old output" "$old" "$(cat "$dir/o.txt")"
            kill "$holder"
            wait "$holder" 2>/dev/null
            ;;
        *)
            kill "$holder"
            wait "$holder" 2>/dev/null
            wait "$pid"
            check "locked output, $how: status" 0 "$?"
            check "locked output, $how: new output" "$expected_locked" "$(od -An -tx1 "$dir/o.txt")"
            check "locked output, $how: the other link too" "$expected_locked" "$(od -An -tx1 "$dir/l")"
            check "locked output, $how: summary" yes "$(grep -q '2 notes' "$work/stdout" && echo yes)"
            ;;
        esac
        check "locked output, $how: folder" "l o.txt " "$(listing "$dir")"
        check "locked output, $how: temporary folder" "" "$(listing "$TMPDIR")"
    done
else
    skip "locked output" "no flock program"
fi

# SIGKILL at chosen system calls (strace's fault injection): what a run
# cut off there leaves, and what the next run on that output does with it.
# KILL AT     the call the run is killed at (its first, or its Nth)
# LINKS       1: replaced by a rename; 2: a hard link, written in place
# LEFT        what is beside the output after the kill (a staging file's
#             name is shown as STAGING)
# NEXT        what the next run says on standard error
if command -v strace >/dev/null && strace -f -o /dev/null true 2>/dev/null; then
    big_old=$(seq 1 200000)
    while IFS='|' read -r kill_at links left next; do
        name="SIGKILL at $kill_at, $links link(s)"
        dir="$work/cut-off"
        rm -rf "$dir" && mkdir "$dir"
        printf '%s' "$big_old" >"$dir/o.txt"
        [ "$links" == 2 ] && ln "$dir/o.txt" "$dir/l"
        strace -f -o /dev/null -e "inject=$kill_at:signal=SIGKILL" \
            "$convert" -o "$dir/o.txt" "$fixtures/example1.not" >/dev/null 2>&1
        now=$(cd "$dir" && ls -A | sed -E 's/^\.quentra-[0-9]+-[0-9a-f]{12}\.tmp$/STAGING/' | sort | tr '\n' ' ')
        check "$name: left" "$left" "$now"
        if [ -e "$dir/.o.txt.quentra-previous" ]; then
            check "$name: the kept copy is the old output" yes "$(cmp -s <(printf '%s' "$big_old") "$dir/.o.txt.quentra-previous" && echo yes)"
        else
            check "$name: old output" yes "$(cmp -s <(printf '%s' "$big_old") "$dir/o.txt" && echo yes)"
        fi
        "$convert" -o "$dir/o.txt" "$fixtures/example1.not" >/dev/null 2>"$work/stderr"
        check "$name: next run: status" 0 "$?"
        check "$name: next run: said" "${next//DIR/$dir}" "$(cat "$work/stderr")"
        check "$name: next run: output" "$expected_locked" "$(od -An -tx1 "$dir/o.txt")"
        check "$name: next run: folder" "$( [ "$links" == 2 ] && echo "l ")o.txt " "$(listing "$dir" | tr ' ' '\n' | sort | grep . | tr '\n' ' ')"
        check "$name: temporary folder" "" "$(listing "$TMPDIR")"
    done <<'TABLE'
renameat,renameat2|1|STAGING o.txt |
fsync|1|o.txt |
fsync|2|l o.txt |
ftruncate|2|.o.txt.quentra-previous l o.txt |quentra-convert: DIR/o.txt: an earlier run was cut off; the previous output was put back from DIR/.o.txt.quentra-previous
fsync:when=2|2|.o.txt.quentra-previous l o.txt |quentra-convert: DIR/o.txt: an earlier run was cut off; the previous output was put back from DIR/.o.txt.quentra-previous
TABLE
else
    skip "SIGKILL at chosen system calls" "no strace, or not allowed to trace"
fi

# What an output is stays: the other name of a hard link, an extended
# attribute, an ACL entry, the mode.
expected_tsv=$(od -An -tx1 "$fixtures/example1.txt")
for format in tsv xlsx; do
    [[ " ${formats[*]} " == *" $format "* ]] || continue
    dir="$work/kept-$format"
    mkdir "$dir"
    printf '%s' "$old" >"$dir/out"
    ln "$dir/out" "$dir/other name"
    "$convert" -f "$format" -o "$dir/out" "$fixtures/example1.not" >/dev/null
    check "$format hard link: same file" "$(stat -c %i "$dir/out")" "$(stat -c %i "$dir/other name")"
    check "$format hard link: new content under both names" yes \
        "$(cmp -s "$dir/out" "$dir/other name" && ! cmp -s "$dir/out" <(printf '%s' "$old") && echo yes)"
    check "$format hard link: folder" "other name out " "$(listing "$dir")"
    rm "$dir/other name"
    printf '%s' "$old" >"$dir/out"
    chmod 0640 "$dir/out"
    if ! command -v setfattr >/dev/null || ! setfattr -n user.origin -v kept "$dir/out" 2>/dev/null; then
        skip "$format extended attribute" "no setfattr, or no user attributes here"
    elif ! command -v setfacl >/dev/null || ! setfacl -m u:nobody:r "$dir/out" 2>/dev/null; then
        skip "$format ACL" "no setfacl, or no ACLs here"
    else
        acl=$(getfacl -cp "$dir/out" 2>/dev/null)
        "$convert" -f "$format" -o "$dir/out" "$fixtures/example1.not" >/dev/null
        check "$format: replaced" no "$(cmp -s "$dir/out" <(printf '%s' "$old") && echo yes || echo no)"
        check "$format: extended attribute kept" kept "$(getfattr --only-values -n user.origin "$dir/out" 2>/dev/null)"
        check "$format: ACL kept" "$acl" "$(getfacl -cp "$dir/out" 2>/dev/null)"
        check "$format: folder" "out " "$(listing "$dir")"
    fi
done

# As a user without privileges: a writable file in a folder the user may
# not create in, and another user's writable file, are written in place
# (kept as they are: owner, folder), never left half written.
as_nobody=()
if [ "$(id -u)" -ne 0 ]; then
    skip "unprivileged user" "needs root to become one"
elif command -v setpriv >/dev/null; then
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
elif command -v runuser >/dev/null; then
    as_nobody=(runuser -u nobody --)
else
    skip "unprivileged user" "neither setpriv nor runuser"
fi
if [ ${#as_nobody[@]} -gt 0 ]; then
    chmod 0755 "$work"
    chmod 0777 "$TMPDIR"
    # The notes file where the user may read it, wherever the tree lies.
    cp "$fixtures/example1.not" "$work/example1.not"
    chmod 0644 "$work/example1.not"
    dir="$work/locked"
    mkdir "$dir"
    printf '%s' "$old" >"$dir/out"
    chmod 0666 "$dir/out"
    chmod 0555 "$dir"
    "${as_nobody[@]}" "$convert" -o "$dir/out" "$work/example1.not" >/dev/null 2>"$work/stderr"
    check "folder closed to new files: status" "0 " "$? $(cat "$work/stderr")"
    check "folder closed to new files: output" "$expected_tsv" "$(od -An -tx1 "$dir/out")"
    check "folder closed to new files: folder" "out " "$(listing "$dir")"
    chmod 0755 "$dir"
    dir="$work/shared"
    mkdir "$dir"
    chmod 0777 "$dir"
    printf '%s' "$old" >"$dir/out"
    chmod 0666 "$dir/out"
    "${as_nobody[@]}" "$convert" -o "$dir/out" "$work/example1.not" >/dev/null 2>"$work/stderr"
    check "another user's file: status" "0 " "$? $(cat "$work/stderr")"
    check "another user's file: output" "$expected_tsv" "$(od -An -tx1 "$dir/out")"
    check "another user's file: owner kept" "0 0666" "$(stat -c '%u %#a' "$dir/out")"
    check "another user's file: folder" "out " "$(listing "$dir")"
    check "unprivileged: temporary folder" "" "$(listing "$TMPDIR")"
fi

# /dev/stdout into a pipe and into a file: the output, whole, and the
# summary on standard error; a table format too.
for format in tsv csv; do
    [[ " ${formats[*]} " == *" $format "* ]] || continue
    "$convert" -f "$format" -o "$work/reference.$format" "$fixtures/example1.not" >/dev/null
    "$convert" -f "$format" -o /dev/stdout "$fixtures/example1.not" 2>"$work/stderr" | cat >"$work/piped"
    check "$format /dev/stdout into a pipe: output" "$(od -An -tx1 "$work/reference.$format")" \
        "$(od -An -tx1 "$work/piped")"
    check "$format /dev/stdout into a pipe: summary on stderr" "$(cat "$fixtures/example1.summary")" \
        "$(cat "$work/stderr")"
    printf '%s' "$old" >"$work/redirected"
    "$convert" -f "$format" -o /dev/stdout "$fixtures/example1.not" >"$work/redirected" 2>"$work/stderr"
    check "$format /dev/stdout into a file: status" 0 "$?"
    check "$format /dev/stdout into a file: output" "$(od -An -tx1 "$work/reference.$format")" \
        "$(od -An -tx1 "$work/redirected")"
    check "$format /dev/stdout into a file: summary on stderr" "$(cat "$fixtures/example1.summary")" \
        "$(cat "$work/stderr")"
done

# A descriptor's name is the descriptor: a deleted file open on it gets the
# output, and no file is made from its link's text; a process
# substitution is a pipe.
dir="$work/descriptor"
mkdir "$dir"
exec 3>"$dir/x.csv"
rm "$dir/x.csv"
"$convert" -f csv -o /dev/fd/3 "$fixtures/example1.not" >/dev/null 2>"$work/stderr"
check "deleted file on /dev/fd/3: status" "0 " "$? $(cat "$work/stderr")"
check "deleted file on /dev/fd/3: output" "$(od -An -tx1 "$work/reference.csv")" "$(od -An -tx1 /dev/fd/3)"
check "deleted file on /dev/fd/3: no file made" "" "$(listing "$dir")"
exec 3>&-
for format in "${formats[@]}"; do
    "$convert" -f "$format" -o >(cat >"$dir/substituted.$format") "$fixtures/example1.not" >/dev/null \
        2>"$work/stderr"
    check "$format process substitution: status" "0 " "$? $(cat "$work/stderr")"
done
wait
for format in "${formats[@]}"; do
    "$convert" -f "$format" -o "$work/reference.$format" "$fixtures/example1.not" >/dev/null
    check "$format process substitution: output" yes \
        "$(same_output "$format" "$dir/substituted.$format" "$work/reference.$format" && echo yes)"
done

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
