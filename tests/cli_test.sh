#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command-line converter as a user meets it: exit codes, streams and
# files. Usage: cli_test.sh PATH/TO/quentra-convert FIXTURES_FOLDER
set -u
convert=$1
fixtures=$2
# A blank in the path: every name below must survive it.
work=$(mktemp -d "${TMPDIR:-/tmp}/quentra cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

run() { # runs the converter, keeping its exit status, stdout and stderr
    "$convert" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
}

hex() { od -An -tx1 "$1"; }

# Every fixture: the output file byte for byte, the summary on stdout; the
# same with --format tsv.
for notes in "$fixtures"/*.not; do
    name=$(basename "$notes" .not)
    cp "$notes" "$work/$name.not"
    run "$work/$name.not"
    check "$name: exit status" 0 "$status"
    check "$name: output" "$(hex "$fixtures/$name.txt")" "$(hex "$work/$name.not.txt")"
    check "$name: summary" "$(hex "$fixtures/$name.summary")" "$(hex "$work/stdout")"
    check "$name: stderr" "" "$(cat "$work/stderr")"
    run --format tsv -o "$work/$name.tsv" "$work/$name.not"
    check "$name: --format tsv" "$(hex "$fixtures/$name.txt")" "$(hex "$work/$name.tsv")"
done

# -o names the output, in each of its spellings.
for args in "-o|$work/chosen.txt" "-o$work/chosen.txt" "--output|$work/chosen.txt" "--output=$work/chosen.txt"; do
    IFS='|' read -r -a argv <<<"$args"
    rm -f "$work/chosen.txt"
    run "${argv[@]}" "$fixtures/example3.not"
    check "$args: status" 0 "$status"
    check "$args: output" "$(cat "$fixtures/example3.txt")" "$(cat "$work/chosen.txt")"
done

# The default output name follows the format.
cp "$fixtures/example1.not" "$work/study.not"
for format in tsv:txt csv:csv xlsx:xlsx dta:dta sav:sav; do
    run -f "${format%%:*}" "$work/study.not"
    if grep -q "this build cannot write" "$work/stderr"; then
        check "-f ${format%%:*}: left out plainly" 2 "$status"
        continue
    fi
    check "-f ${format%%:*}: status" 0 "$status"
    check "-f ${format%%:*}: default name" yes "$([ -s "$work/study.not.${format##*:}" ] && echo yes || echo no)"
done

# Usage errors: exit 2, a one-line hint, nothing converted.
usage_cases=(
    ""
    "-o"
    "-x|$fixtures/example1.not"
    "-o|$work/a.txt|-|$fixtures/example2.not"
    "-o|$work/a.txt|-d|$work/dir|$fixtures/example1.not"
    "-d||$fixtures/example1.not"
    "--summary=xml|$fixtures/example1.not"
    "--summary"
    "-f|pdf|$fixtures/example1.not"
    "--format"
    "-f|csv|--format=csv|$fixtures/example1.not"
    "-e|no-such-code-page|$fixtures/example1.not"
    "-e|ISO-2022-JP|$fixtures/example1.not"
    "-"
)
for args in "${usage_cases[@]}"; do
    argv=()
    [ -n "$args" ] && IFS='|' read -r -a argv <<<"$args"
    run "${argv[@]}"
    check "usage '$args': status" 2 "$status"
    check "usage '$args': one line" 1 "$(wc -l <"$work/stderr")"
    check "usage '$args': nothing on stdout" "" "$(cat "$work/stdout")"
done
check "no stray output" no "$([ -e "$work/a.txt" ] || [ -e "$work/dir" ] && echo yes || echo no)"

# Code page names: only the system's own, exactly (letter case aside), and
# only pages in which the notes file's markers are their ASCII bytes.
for name in " cp1252" "cp1252 " "cp1252//IGNORE" "cp1252//TRANSLIT" "UTF-8//IGNORE" "cp 1252" "cp01252" \
    CP037 CP1047 IBM500 1252; do
    run -e "$name" -f csv -o "$work/a.csv" "$fixtures/example1.not"
    check "-e '$name': status" 2 "$status"
    check "-e '$name': one line" 1 "$(wc -l <"$work/stderr")"
done
check "-e refused: nothing written" no "$([ -e "$work/a.csv" ] && echo yes || echo no)"
run -e CP037 "$fixtures/example1.not"
check "-e CP037: why" "quentra-convert: code page 'CP037' does not hold a notes file: \"Data entry notes for \", \"  Field: \", TAB, CR and LF are not their ASCII bytes in it (try 'quentra-convert --help')" "$(cat "$work/stderr")"
for name in cp1252 CP1252 windows-1252 WINDOWS-1250 iso-8859-2 utf-8 CP932; do
    run -e "$name" -f csv -o "$work/a.csv" "$fixtures/example1.not"
    check "-e '$name': status" 0 "$status"
done
run --list-code-pages
check "--list-code-pages: status" 0 "$status"
for name in CP1252 WINDOWS-1252 UTF-8 CP932 ISO-8859-2; do
    check "--list-code-pages: $name listed" yes "$(grep -qx -- "$name" "$work/stdout" && echo yes || echo no)"
done
for name in CP037 IBM1047 UTF-16 ISO-2022-JP SHIFT_JIS; do
    check "--list-code-pages: $name not listed" no "$(grep -qx -- "$name" "$work/stdout" && echo yes || echo no)"
done

# Bytes the code page does not define, lead bytes without their trail byte
# and invalid UTF-8: counted (by hand here) and told in one line, with the
# first of them in the file as the example.
undefined_cases=(
    "Windows-1252|||a\x81b\x8d\x90|3 bytes that Windows-1252 does not define written as the character of the same number (0x81 as U+0081)"
    "Windows-1252|||caf\xe9 \x9d\x81|2 bytes that Windows-1252 does not define written as the character of the same number (0x9D as U+009D)"
    "cp1250|-e|cp1250|\x81\x83\x8a|2 bytes that cp1250 does not define written as the character of the same number (0x81 as U+0081)"
    "cp1250|-e|cp1250|\x8a\x83\x81|2 bytes that cp1250 does not define written as the character of the same number (0x83 as U+0083)"
    "UTF-8|-e|UTF-8|caf\xe9 \xc3\xa9 \xe2\x82|3 bytes that UTF-8 does not define written as the character of the same number (0xE9 as U+00E9)"
    "UTF-8|-e|UTF-8|ok \xc3\xa9 \xc3\xf0\x9f\x98\xed\xa0\x80\xff\xfe|9 bytes that UTF-8 does not define written as the character of the same number (0xC3 as U+00C3)"
    "cp932|-e|cp932|\x82=1 \x82\xa0|1 byte that cp932 does not define written as the character of the same number (0x82 as U+0082)"
    "cp936|-e|cp936|\xc4\xe3 \x80 \x81 \x82|2 bytes that cp936 does not define written as the character of the same number (0x81 as U+0081)"
    "ISO-8859-1|-e|ISO-8859-1|\x81\x9f|"
)
for entry in "${undefined_cases[@]}"; do
    IFS='|' read -r page option value bytes line <<<"$entry"
    printf "Data entry notes for u.rec\r\n--\r\n12.05.04 09:41 Record 1  Field: F : $bytes\r\n" >"$work/u.not"
    argv=(-f csv -o "$work/u.csv")
    [ -n "$option" ] && argv+=("$option" "$value")
    LC_ALL=C.UTF-8 run "${argv[@]}" "$work/u.not"
    check "undefined bytes in $page ($bytes): status" 0 "$status"
    said=""
    [ -n "$line" ] && said="quentra-convert: $work/u.csv: $line"
    [ -z "$option" ] && said+="${said:+$'\n'}quentra-convert: $work/u.csv: bytes above 127 read in code page $page, the default here (-e names another)"
    check "undefined bytes in $page ($bytes): told" "$said" "$(cat "$work/stderr")"
done

# Memory running out while a format is written (dta decodes each strL
# value whole, ReadStat allocates a sav file's rows, libxlsxwriter copies
# each cell of a row at seven times its size and holds the row): "Out of
# memory." and the old output
# untouched, never a crash. Skipped where the converter cannot start under
# a limit at all (AddressSanitizer reserves terabytes).
if (ulimit -v 200000 && "$convert" --version >/dev/null 2>&1) 2>/dev/null; then
    {
        printf 'Data entry notes for m.rec\r\n--\r\n'
        for record in 1 2; do
            printf '12.05.04 09:41 Record %s  Field: F : ' "$record"
            yes 'abcdefghi ' | tr -d '\n' | head -c 60000000
            printf '\r\n'
        done
    } >"$work/memory.not"
    for format in dta sav xlsx; do
        out_of_memory=0
        for limit in 250000 400000 500000; do
            printf 'old' >"$work/memory.out"
            (
                ulimit -v "$limit"
                exec "$convert" -f "$format" -o "$work/memory.out" "$work/memory.not" >/dev/null 2>"$work/stderr"
            )
            status=$?
            [ "$status" -eq 1 ] && out_of_memory=$((out_of_memory + 1))
            check "$format under $limit KB: status 1 (or 0), no crash" yes "$([ "$status" -le 1 ] && echo yes || echo no)"
            if [ "$status" -eq 1 ]; then
                check "$format under $limit KB: said" "quentra-convert: $work/memory.not: Out of memory." "$(cat "$work/stderr")"
                check "$format under $limit KB: old output kept" old "$(cat "$work/memory.out")"
            fi
        done
        check "$format: memory ran out at least once" yes "$([ "$out_of_memory" -gt 0 ] && echo yes || echo no)"
    done
    rm -f "$work/memory.not" "$work/memory.out"
fi

run --help
check "--help: status" 0 "$status"
check "--help: usage line" "Usage: quentra-convert [-f FORMAT] [-e ENCODING] [--summary=KIND] [-o OUTPUT | -d DIR] NOTESFILE..." \
    "$(head -n 1 "$work/stdout")"
run --version
check "--version" "quentra-convert 1.0.0" "$(cat "$work/stdout")"

# Stops: one line naming the program and the notes file, no output, exit 1.
printf 'not a notes file\n' >"$work/plain.not"
printf 'Data entry notes for x.rec\r\n--\r\n\r\n' >"$work/empty.not"
run "$work/plain.not"
check "stop: status" 1 "$status"
check "stop: message" "quentra-convert: $work/plain.not: is not an original EpiData .not-file for data entry notes! Conversion stopped." "$(cat "$work/stderr")"
check "stop: no output" no "$([ -e "$work/plain.not.txt" ] && echo yes || echo no)"
run "$work/empty.not"
check "no entries: status" 1 "$status"
check "no entries: message" "quentra-convert: $work/empty.not: there are no entries in the notes file! Conversion stopped." "$(cat "$work/stderr")"
check "no entries: no output" no "$([ -e "$work/empty.not.txt" ] && echo yes || echo no)"

# A header line is read no further than it must be: a file that is no
# notes file is refused by its first 21 characters, however long its first
# line, even endless (/dev/zero); a second line of any length is skipped
# without being held. Under an address-space limit far below the lines'
# sizes (where a limit can be set: not under AddressSanitizer).
head -c 50000000 /dev/zero | tr '\0' 'a' >"$work/one-line.not"
{
    printf 'Data entry notes for x.rec\r\n'
    head -c 50000000 /dev/zero | tr '\0' 's'
    printf '\r\n12.05.04 09:41 Record 1  Field: F : hi\r\n'
} >"$work/long-second.not"
header_cases=(
    # notes file | status | stderr | output (printf's escapes)
    "/dev/zero|1|quentra-convert: /dev/zero: is not an original EpiData .not-file for data entry notes! Conversion stopped.|old"
    "$work/one-line.not|1|quentra-convert: $work/one-line.not: is not an original EpiData .not-file for data entry notes! Conversion stopped.|old"
    "$work/long-second.not|0||recfile\\ttime\\trecord\\tfield\\tnote\\r\\nx.rec\\t12.05.04 09:41\\t1\\tF\\thi; \\r\\n"
)
limit=""
(ulimit -v 40000 && "$convert" --version >/dev/null 2>&1) 2>/dev/null && limit=40000
for c in "${header_cases[@]}"; do
    IFS='|' read -r notes want_status want_stderr want_output <<<"$c"
    printf 'old' >"$work/header.out"
    (
        [ -n "$limit" ] && ulimit -v "$limit"
        exec timeout 20 "$convert" -o "$work/header.out" "$notes" >/dev/null 2>"$work/stderr"
    )
    status=$?
    check "header $notes${limit:+ under $limit KB}: status" "$want_status" "$status"
    check "header $notes: stderr" "$want_stderr" "$(cat "$work/stderr")"
    check "header $notes: output" "$(hex <(printf "$want_output"))" "$(hex "$work/header.out")"
done
rm -f "$work/one-line.not" "$work/long-second.not" "$work/header.out"

# A temporary folder that cannot be used: the output's folder takes the
# spools and libxlsxwriter's files instead, and the output is the same; with
# no output folder (standard output) the failure names the temporary folder.
printf 'not a folder' >"$work/plain-file"
cp "$fixtures/example1.not" "$work/tmp.not"
for temporary in "$work/missing-folder" "$work/plain-file"; do
    for format in csv xlsx dta sav; do
        run -f "$format" -o "$work/tmp-ref.$format" "$work/tmp.not"
        grep -q "this build cannot write" "$work/stderr" && continue
        TMPDIR=$temporary "$convert" -f "$format" -o "$work/tmp-out.$format" "$work/tmp.not" >"$work/stdout" 2>"$work/stderr"
        status=$?
        check "TMPDIR $temporary, $format: status" 0 "$status"
        check "TMPDIR $temporary, $format: stderr" "" "$(cat "$work/stderr")"
        [ "$format" = csv ] && check "TMPDIR $temporary, csv: the same bytes" "$(hex "$work/tmp-ref.csv")" "$(hex "$work/tmp-out.csv")"
        check "TMPDIR $temporary, $format: readable" yes "$([ -s "$work/tmp-out.$format" ] && echo yes || echo no)"
        TMPDIR=$temporary "$convert" -f "$format" -o - "$work/tmp.not" >"$work/stdout" 2>"$work/stderr"
        status=$?
        check "TMPDIR $temporary, $format to standard output: status" 1 "$status"
        check "TMPDIR $temporary, $format to standard output: the folder named" \
            "quentra-convert: temporary folder $temporary: $(printf 'Ung\xc3\xbcltiger Dateiname.')" "$(cat "$work/stderr")"
        rm -f "$work/tmp-ref.$format" "$work/tmp-out.$format"
    done
done
check "TMPDIR unusable: nothing left beside the outputs" "" "$(cd "$work" && ls -A | grep -i 'quentra\|\.tmp$\|tmp-')"
rm -f "$work/plain-file" "$work/tmp.not"

# Failures name the file that failed, and the next file still converts.
cp "$fixtures/example2.not" "$work/second.not"
run "$work/missing.not" "$work/second.not"
check "notes failure: status" 1 "$status"
check "notes failure: message" "quentra-convert: $work/missing.not: Datei nicht gefunden." "$(cat "$work/stderr")"
check "notes failure: next file converted" "$(cat "$fixtures/example2.txt")" "$(cat "$work/second.not.txt")"
for format in tsv csv xlsx dta sav; do
    run -f "$format" -o "$work/nodir/out.$format" "$fixtures/example1.not"
    grep -q "this build cannot write" "$work/stderr" && continue
    check "output failure $format: status" 1 "$status"
    check "output failure $format: message" "quentra-convert: $work/nodir/out.$format: $(printf 'Ung\xc3\xbcltiger Dateiname.')" \
        "$(cat "$work/stderr")"
done

# A note longer than a format's cell continues in further note columns,
# and the converter says so; Stata takes it whole as a strL.
{
    printf 'Data entry notes for x.rec\r\n--\r\n12.05.04 09:41 Record 1  Field: A : '
    head -c 40000 /dev/zero | tr '\0' 'n'
    printf '\r\n'
} >"$work/long.not"
for expected in "xlsx:1 note longer than one cell continued in further note columns" \
    "sav:1 note longer than one cell continued in further note columns" \
    "dta:"; do
    format=${expected%%:*}
    run -f "$format" "$work/long.not"
    grep -q "this build cannot write" "$work/stderr" && continue
    check "long note in $format: status" 0 "$status"
    if [ -n "${expected#*:}" ]; then
        check "long note in $format: message" "quentra-convert: $work/long.not.$format: ${expected#*:}" "$(cat "$work/stderr")"
    else
        check "long note in $format: no message" "" "$(cat "$work/stderr")"
    fi
done

# One record number of more than 15 digits keeps the record column text in
# every format with numbers, and the converter names it; 15 digits do not,
# and csv and tsv have no types to tell of.
printf 'Data entry notes for x.rec\r\n--\r\n12.05.04 09:41 Record 999999999999999  Field: A : a\r\n' >"$work/wide.not"
printf '12.05.04 09:42 Record 1234567890123456789  Field: A : b\r\n' >>"$work/wide.not"
head -3 "$work/wide.not" >"$work/fifteen.not"
for format in xlsx dta sav csv tsv; do
    run -f "$format" -o "$work/wide.$format" "$work/wide.not"
    grep -q "this build cannot write" "$work/stderr" && continue
    check "19 digits in $format: status" 0 "$status"
    case $format in
    csv | tsv) check "19 digits in $format: no message" "" "$(cat "$work/stderr")" ;;
    *) check "19 digits in $format: message" \
        "quentra-convert: $work/wide.$format: record column written as text: 1234567890123456789 has more than 15 digits" \
        "$(cat "$work/stderr")" ;;
    esac
    run -f "$format" -o "$work/fifteen.$format" "$work/fifteen.not"
    check "15 digits in $format: no message" "" "$(cat "$work/stderr")"
done

# Several notes files: each summary says where it came from and went.
cp "$fixtures/example3.not" "$work/third.not"
run -f csv "$work/second.not" "$work/third.not"
check "several: status" 0 "$status"
check "several: summaries" "$work/second.not: converted to $work/second.not.csv
$(cat "$fixtures/example2.summary")
$work/third.not: converted to $work/third.not.csv
$(cat "$fixtures/example3.summary")" "$(cat "$work/stdout")"

# Standard input and output: the same bytes; the summary moves to stderr.
run -o "$work/from-stdin.txt" - <"$fixtures/bytes.not"
check "stdin: status" 0 "$status"
check "stdin: output" "$(hex "$fixtures/bytes.txt")" "$(hex "$work/from-stdin.txt")"
check "stdin: summary" "$(hex "$fixtures/bytes.summary")" "$(hex "$work/stdout")"
run -o - "$fixtures/bytes.not"
check "stdout: status" 0 "$status"
check "stdout: output" "$(hex "$fixtures/bytes.txt")" "$(hex "$work/stdout")"
check "stdout: summary on stderr" "$(hex "$fixtures/bytes.summary")" "$(hex "$work/stderr")"
run -o - - <"$work/plain.not"
check "stdin stop: names standard input" "quentra-convert: (standard input): is not an original EpiData .not-file for data entry notes! Conversion stopped." "$(cat "$work/stderr")"

# On a UTF-8 terminal the summary reads as the window shows it; the file
# name's byte 0xFC is Windows-1252's u with diaeresis.
if command -v script >/dev/null; then
    cp "$fixtures/bytes.not" "$work/bytes.not"
    LC_ALL=C.UTF-8 script -qec "$(printf '%q ' "$convert" "$work/bytes.not")" /dev/null </dev/null >"$work/terminal"
    check "terminal: summary decoded" " EpiData .rec-file: $(printf 'st\xc3\xbcdie.rec')" \
        "$(tr -d '\r' <"$work/terminal" | grep 'EpiData')"
fi

# The output may not be the notes file itself, however it is named.
cp "$fixtures/example1.not" "$work/self.not"
ln -s "$work/self.not" "$work/link.txt"
for output in "$work/self.not" "$work/../$(basename "$work")/self.not" "$work/link.txt"; do
    run -o "$output" "$work/self.not"
    check "same file $output: status" 2 "$status"
    check "same file $output: notes kept" "$(cat "$fixtures/example1.not")" "$(cat "$work/self.not")"
done

# No output may be a notes file of the same command, whichever notes file
# it belongs to and however it is named, standard input and output
# included: the whole command is refused, exit 2, and nothing is written.
cp "$fixtures/example1.not" "$work/b.not"
cp "$fixtures/example2.not" "$work/b.not.csv"
run -f csv "$work/b.not.csv" "$work/b.not"
check "other notes file as output: status" 2 "$status"
check "other notes file as output: kept" "$(cat "$fixtures/example2.not")" "$(cat "$work/b.not.csv")"
check "other notes file as output: nothing written" no "$([ -e "$work/b.not.csv.csv" ] && echo yes || echo no)"
cp "$fixtures/example2.not" "$work/b.not.txt"
run "$work/b.not" "$work/b.not.txt"
check "notes file named as output of another: status" 2 "$status"
check "notes file named as output of another: kept" "$(cat "$fixtures/example2.not")" "$(cat "$work/b.not.txt")"
check "notes file named as output of another: one line" 1 "$(wc -l <"$work/stderr")"
run -o "$work/b.not" - <"$work/b.not"
check "standard input as output: status" 2 "$status"
check "standard input as output: kept" "$(cat "$fixtures/example1.not")" "$(cat "$work/b.not")"
"$convert" -o - "$work/b.not" >>"$work/b.not" 2>"$work/stderr"
check "standard output onto the notes file: status" 2 "$?"
check "standard output onto the notes file: kept" "$(cat "$fixtures/example1.not")" "$(cat "$work/b.not")"

# A code page that holds a letter back for an accent still gives every
# letter out.
printf 'Data entry notes for v.rec\r\n--\r\n12.05.04 09:41 Record 1  Field: NAME : Nguyen Van A\r\n' >"$work/viet.not"
run -e windows-1258 -f csv "$work/viet.not"
check "windows-1258: status" 0 "$status"
check "windows-1258: letters kept" '"v.rec","12.05.04 09:41","1","NAME","Nguyen Van A"' "$(tail -n 1 "$work/viet.not.csv" | tr -d '\r')"

# A key field named as a Stata type (str1) still gives a dta file, which
# replaces the one there; Stata and ReadStat refuse any name that begins
# with "str" and a digit.
printf 'Data entry notes for k.rec\r\n--\r\n12.05.04 09:41 Record 1 (str1 = 5)  Field: F : x\r\n' >"$work/str1.not"
printf 'keep' >"$work/keep.dta"
run -f dta -o "$work/keep.dta" "$work/str1.not"
if ! grep -q "this build cannot write" "$work/stderr"; then
    check "key field str1: status" 0 "$status"
    check "key field str1: no message" "" "$(cat "$work/stderr")"
    check "key field str1: replaced" no "$(cmp -s <(printf keep) "$work/keep.dta" && echo yes || echo no)"
    if command -v readstat >/dev/null; then
        check "key field str1: names" '"recfile","time","vstr1","field","note"' \
            "$(readstat "$work/keep.dta" - 2>/dev/null | head -n 1)"
    fi
fi

# A summary or a message that cannot be written to standard output is a
# failure.
if [ -w /dev/full ]; then
    "$convert" "$work/b.not" >/dev/full 2>"$work/stderr"
    check "summary lost: status" 1 "$?"
    check "summary lost: said" "quentra-convert: (standard output): E/A-Fehler 28." "$(cat "$work/stderr")"
    "$convert" --version >/dev/full 2>/dev/null
    check "version lost: status" 1 "$?"
fi

# Empty names are usage errors; control characters in names are shown
# escaped, so that a message stays one line.
for args in "" "-o||$work/b.not" "--output=|$work/b.not" "-f|csv||$work/b.not"; do
    IFS='|' read -r -a argv <<<"$args"
    [ -z "$args" ] && argv=("")
    run "${argv[@]}"
    check "empty name '$args': status" 2 "$status"
    check "empty name '$args': one line" 1 "$(wc -l <"$work/stderr")"
done
run "$work/$(printf 'a\rb\nc\033.not')"
check "control characters: status" 1 "$status"
check "control characters: escaped" "quentra-convert: $work/a\\rb\\nc\\x1B.not: Datei nicht gefunden." "$(cat "$work/stderr")"

# File names pass as the bytes they are.
odd=$(printf '%s/n\xe9\xff <b>&.not' "$work")
cp "$fixtures/example1.not" "$odd"
run "$odd"
check "byte file name: status" 0 "$status"
check "byte file name: output" "$(cat "$fixtures/example1.txt")" "$(cat "$odd.txt")"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
