#!/usr/bin/env bash
# The command-line converter as a user meets it: exit codes, streams and
# files. Usage: cli_test.sh PATH/TO/quentra-convert FIXTURES_FOLDER
set -u
convert=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() { # NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED: %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    fi
}

run() { # runs the converter, keeping its exit status, stdout and stderr
    "$convert" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
}

# Every fixture: the output file byte for byte, the summary on stdout.
for notes in "$fixtures"/*.not; do
    name=$(basename "$notes" .not)
    cp "$notes" "$work/$name.not"
    run "$work/$name.not"
    check "$name: exit status" 0 "$status"
    check "$name: output" "$(od -An -tx1 "$fixtures/$name.txt")" "$(od -An -tx1 "$work/$name.not.txt")"
    check "$name: summary" "$(od -An -tx1 "$fixtures/$name.summary")" "$(od -An -tx1 "$work/stdout")"
    check "$name: stderr" "" "$(cat "$work/stderr")"
done

# -o names the output.
run -o "$work/chosen.txt" "$fixtures/example3.not"
check "-o: status" 0 "$status"
check "-o: output" "$(cat "$fixtures/example3.txt")" "$(cat "$work/chosen.txt")"
run --output="$work/chosen2.txt" "$fixtures/example3.not"
check "--output=: output" "$(cat "$fixtures/example3.txt")" "$(cat "$work/chosen2.txt")"

# Usage errors: exit 2, a one-line hint, nothing converted.
for args in "" "-o" "-x $fixtures/example1.not" "-o $work/a.txt $fixtures/example1.not $fixtures/example2.not"; do
    # shellcheck disable=SC2086
    run $args
    check "usage '$args': status" 2 "$status"
    check "usage '$args': one line" 1 "$(wc -l <"$work/stderr")"
done
run --help
check "--help: status" 0 "$status"
check "--help: usage line" "Usage: quentra-convert [-o OUTPUT] NOTESFILE..." "$(head -n 1 "$work/stdout")"
run --version
check "--version" "quentra-convert 1.0" "$(cat "$work/stdout")"

# A stop: its message on stderr, no output file, exit 1.
printf 'not a notes file\n' >"$work/plain.not"
run "$work/plain.not"
check "stop: status" 1 "$status"
check "stop: message" "File \"$work/plain.not\"
is not an original EpiData .not-file for data entry notes!

Conversion stopped." "$(cat "$work/stderr")"
check "stop: no output" "no" "$([ -e "$work/plain.not.txt" ] && echo yes || echo no)"

# A failure: prog: file: text. on stderr, and the next file still converts.
cp "$fixtures/example2.not" "$work/second.not"
run "$work/missing.not" "$work/second.not"
check "failure: status" 1 "$status"
check "failure: message" "quentra-convert: $work/missing.not: Datei nicht gefunden." "$(cat "$work/stderr")"
check "failure: next file converted" "$(cat "$fixtures/example2.txt")" "$(cat "$work/second.not.txt")"

# The output may not be the notes file itself, however it is named.
cp "$fixtures/example1.not" "$work/self.not"
ln -s "$work/self.not" "$work/link.txt"
for output in "$work/self.not" "$work/../$(basename "$work")/self.not" "$work/link.txt"; do
    run -o "$output" "$work/self.not"
    check "same file $output: status" 1 "$status"
    check "same file $output: notes kept" "$(cat "$fixtures/example1.not")" "$(cat "$work/self.not")"
done

# File names pass as the bytes they are.
odd=$(printf '%s/n\xe9\xff <b>&.not' "$work")
cp "$fixtures/example1.not" "$odd"
run "$odd"
check "byte file name: status" 0 "$status"
check "byte file name: output" "$(cat "$fixtures/example1.txt")" "$(cat "$odd.txt")"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
