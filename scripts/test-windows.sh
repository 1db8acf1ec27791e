#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the conversion library, quentra.exe (the Win32 window),
# quentra-convert.exe and the unit tests for 64-bit Windows with MinGW-w64,
# runs the tests under Wine (the window's on an Xvfb display), drives
# quentra.exe by keyboard on the real file dialogs, and converts every
# sample and fixture (and a sample at a path of over 300 characters) with
# both builds in every format: the tab-delimited
# text and csv must be the same bytes; workbooks, Stata and SPSS files carry
# the time they were written, so their cells, as programs that are not ours
# read them back (openpyxl, readstat, PSPP), must be the same. Vietnamese
# text in Windows-1258 is compared after Unicode normalisation (NFC), as
# Windows leaves a letter and its combining mark apart where glibc composes
# them, and checked letter for letter against the text as written.
# Needs the Linux build in build/ (scripts/test.sh makes it), or in the
# folder that QUENTRA_LINUX_BUILD names. QUENTRA_THIRD_PARTY_DIR names the
# folder of the pinned libxlsxwriter and ReadStat source archives (see
# docs/cross-building.md); without it the Windows build writes tsv and csv
# only, and only those are compared (under CI=true it must be given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 googletest cmake ninja-build \
    xvfb xauth openbox xdotool xclip fonts-wine python3 python3-openpyxl readstat pspp
# Wine maps Unix file names through the locale's character set: the names
# in Greek, Cyrillic, Chinese and with an emoji below need a UTF-8 one (a
# fresh Debian's root has the C locale).
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    export LC_ALL=C.UTF-8
fi
linux=$(realpath -m "${QUENTRA_LINUX_BUILD:-build}/cli/quentra-convert")
[ -x "$linux" ] || { echo "no Linux build of quentra-convert at $linux: run scripts/test.sh first" >&2; exit 1; }

formats=(tsv csv)
third_party=()
if [ -n "${QUENTRA_THIRD_PARTY_DIR:-}" ]; then
    third_party=(-DQUENTRA_THIRD_PARTY_DIR="$(realpath -m "$QUENTRA_THIRD_PARTY_DIR")")
    formats+=(xlsx dta sav)
elif [ "${CI:-}" = true ]; then
    echo "QUENTRA_THIRD_PARTY_DIR not given: CI must build and compare every format" >&2
    exit 1
else
    echo "QUENTRA_THIRD_PARTY_DIR not given: the Windows build writes tsv and csv only"
fi
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUENTRA_GUI=ON \
    "${third_party[@]}"
cmake --build build-win -j2

# No function that takes a file name in the ANSI code page, whose "best
# fit" turns a letter it lacks into a look-alike and so names another file,
# is imported by either program: every name goes through the wide
# functions. (The C library's _open, _stat64, fopen and remove stay
# imported: the format library opens its scratch files with them, by the
# short ASCII names the program gives it.)
ansi_names='CreateFileA|CreateFile2A|MoveFileA|MoveFileExA|ReplaceFileA|CopyFileA|CopyFileExA|DeleteFileA|'
ansi_names+='GetFileAttributesA|GetFileAttributesExA|SetFileAttributesA|GetFullPathNameA|GetLongPathNameA|'
ansi_names+='GetShortPathNameA|GetTempPathA|GetTempFileNameA|FindFirstFileA|FindFirstFileExA|FindNextFileA|'
ansi_names+='CreateDirectoryA|RemoveDirectoryA|SetCurrentDirectoryA|GetCurrentDirectoryA|'
ansi_names+='GetOpenFileNameA|GetSaveFileNameA|DragQueryFileA|CommandLineToArgvA|GetCommandLineA|'
ansi_names+='ShellExecuteA|MessageBoxA|SetWindowTextA|_fullpath|_access'
for program in build-win/win32/quentra.exe build-win/cli/quentra-convert.exe; do
    imported=$(x86_64-w64-mingw32-objdump -p "$program" |
        awk '/DLL Name:/ { dll = $3 } /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll ":" $3 }')
    [ -n "$imported" ] || { echo "no import table read from $program" >&2; exit 1; }
    if found=$(grep -E ":($ansi_names)\$" <<<"$imported"); then
        echo "$program imports functions that take ANSI file names: $(echo $found)" >&2
        exit 1
    fi
    echo "imports: $(basename "$program") takes no file name through the ANSI functions"
done

. scripts/wine-display.sh
wine_prefix_ready
work=$(mktemp -d)
trap 'wine_display_stop; rm -rf "$work"' EXIT
# The window's tests run without a window manager, the keyboard
# walk-through with openbox.
x_display_start
ctest --test-dir build-win --output-on-failure --timeout 300
x_display_manager_start
timeout 300 tests/win32_e2e.sh build-win/win32/quentra.exe "$linux" samples/clinic-record.not

windows=$PWD/build-win/cli/quentra-convert.exe
# Debian's Python, which has openpyxl, before any other on the PATH.
python=$(command -v /usr/bin/python3 || command -v python3)
# The cells of a csv, workbook, Stata or SPSS file as other programs read
# them: Python's csv module; openpyxl (each cell's value and type, the
# sheets, the frozen header); readstat (the rows and the variables' names,
# labels and types); for SPSS files PSPP as well (its rows, and its
# dictionary with widths and formats). With a third argument, nfc, every
# text is normalised to NFC first.
read_cells() {
    "$python" - "$1" "$2" "${3:-}" <<'PYTHON'
import csv, io, json, os, subprocess, sys, tempfile, unicodedata
fmt, path, nfc = sys.argv[1], sys.argv[2], sys.argv[3] == "nfc"
def text(value):
    if isinstance(value, str) and nfc:
        return unicodedata.normalize("NFC", value)
    if isinstance(value, list):
        return [text(v) for v in value]
    if isinstance(value, dict):
        return {text(k): text(v) for k, v in value.items()}
    return value
def run(*args):
    return subprocess.run(args, capture_output=True, check=True).stdout
if fmt == "csv":
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.reader(f):
            print(repr(text(row)))
    sys.exit(0)
if fmt == "xlsx":
    import openpyxl
    book = openpyxl.load_workbook(path)
    print(repr(book.sheetnames))
    for sheet in book.worksheets:
        print(repr(sheet.freeze_panes))
        for row in sheet.iter_rows():
            print(repr([(cell.data_type, text(cell.value)) for cell in row]))
    sys.exit(0)
print(text(run("readstat", path, "-").decode("utf-8")))
with tempfile.TemporaryDirectory() as work:
    run("extract_metadata", path, os.path.join(work, "meta.json"))
    with open(os.path.join(work, "meta.json"), encoding="utf-8") as f:
        print(json.dumps(text(json.load(f)), sort_keys=True))
    if fmt == "sav":
        rows = os.path.join(work, "rows.csv")
        run("pspp-convert", path, rows)
        syntax = os.path.join(work, "dictionary.sps")
        with open(syntax, "w", encoding="utf-8") as f:
            f.write("GET FILE='%s'.\nDISPLAY DICTIONARY.\n" % path.replace("'", "''"))
        dictionary = os.path.join(work, "dictionary.csv")
        run("pspp", "-O", "format=csv", "-o", dictionary, syntax)
        for name in (rows, dictionary):
            with open(name, "rb") as f:
                print(text(f.read().decode("utf-8")))
PYTHON
}

# check_text FORMAT FILE EXPECTED: the csv or workbook FILE's cells, as text
# normalised to NFC, are the rows of the csv file EXPECTED.
check_text() {
    "$python" - "$@" <<'PYTHON'
import csv, io, sys, unicodedata
fmt, path, expected = sys.argv[1:]
def nfc(value):
    return unicodedata.normalize("NFC", str(value))
if fmt == "csv":
    # A UTF-8 byte-order mark, then the cells.
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"\xef\xbb\xbf"):
        print("no byte-order mark")
        sys.exit(1)
    rows = [[nfc(v) for v in row] for row in csv.reader(io.StringIO(data[3:].decode("utf-8"), newline=""))]
else:
    import openpyxl
    book = openpyxl.load_workbook(path)
    rows = [[nfc(cell.value) for cell in row] for row in book.worksheets[0].iter_rows()]
with open(expected, encoding="utf-8", newline="") as f:
    want = list(csv.reader(f))
for line, (got, row) in enumerate(zip(rows, want), 1):
    if got != row:
        print("row %d: %r, expected %r" % (line, got, row))
        sys.exit(1)
if len(rows) != len(want):
    print("%d rows, expected %d" % (len(rows), len(want)))
    sys.exit(1)
PYTHON
}

# Both builds are given the same arguments, absolute Linux paths (Wine takes
# "/x" as the root of the current drive, which maps "/"), and write the same
# output file in turn, so that messages naming it read the same.
same=0
differ=0
# With nfc=1 the csv and the cells of every format are compared as text
# normalised to NFC, and, when the csv file expected names one, the csv and
# workbook cells of both builds must be its rows.
nfc=0
expected=""
# The formats left out of a comparison.
skip=""
# compare NAME FOLDER NOTES [OPTION...]: converts NOTES with both builds in
# every format to FOLDER/out.FORMAT and compares what each wrote and said.
compare() {
    local name=$1 folder=$2 notes=$3 format build status linux_status ok why
    shift 3
    for format in "${formats[@]}"; do
        [[ " $skip " != *" $format "* ]] || continue
        local out=$folder/${stem:-out}.$format
        for build in linux windows; do
            rm -f "$out" "$work/$build.$format"
            set +e
            if [ "$build" = linux ]; then
                "$linux" -f "$format" -o "$out" "$@" "$notes" >"$work/$build.out" 2>"$work/$build.err"
            else
                wine "$windows" -f "$format" -o "$out" "$@" "$notes" >"$work/$build.out" 2>"$work/$build.err"
            fi
            status=$?
            set -e
            [ "$build" = linux ] && linux_status=$status
            [ ! -e "$out" ] || mv "$out" "$work/$build.$format"
        done
        ok=1
        why=""
        [ "$linux_status" -eq "$status" ] || { ok=0; why="exit $linux_status on Linux, $status on Windows"; }
        # The console writes CR LF on Windows.
        for stream in out err; do
            diff -q <(tr -d '\r' <"$work/linux.$stream") <(tr -d '\r' <"$work/windows.$stream") >/dev/null ||
                { ok=0; why="$why; std$stream differs"; }
        done
        if [ -e "$work/linux.$format" ] || [ -e "$work/windows.$format" ]; then
            if [ ! -e "$work/linux.$format" ] || [ ! -e "$work/windows.$format" ]; then
                ok=0
                why="$why; only one build wrote a file"
            elif [ "$format" = tsv ] || { [ "$format" = csv ] && [ "$nfc" -eq 0 ]; }; then
                cmp -s "$work/linux.$format" "$work/windows.$format" || { ok=0; why="$why; bytes differ"; }
            else
                for build in linux windows; do
                    read_cells "$format" "$work/$build.$format" "$([ "$nfc" -eq 0 ] || echo nfc)" \
                        >"$work/$build.cells" || { ok=0; why="$why; unreadable from the $build build"; }
                    if [ -n "$expected" ] && { [ "$format" = csv ] || [ "$format" = xlsx ]; }; then
                        check_text "$format" "$work/$build.$format" "$expected" ||
                            { ok=0; why="$why; the $build build's text is not the one expected"; }
                    fi
                done
                cmp -s "$work/linux.cells" "$work/windows.cells" || {
                    ok=0
                    why="$why; cells differ"
                    diff "$work/linux.cells" "$work/windows.cells" | head -20 || true
                }
            fi
        fi
        if [ "$ok" -eq 1 ]; then
            same=$((same + 1))
        else
            differ=$((differ + 1))
            echo "DIFFERS: $name as $format (${why#; })"
        fi
    done
}

mkdir "$work/out"
for notes in samples/*.not tests/fixtures/*.not tests/fuzz/regressions/*; do
    [ -f "$notes" ] && compare "$notes" "$work/out" "$PWD/$notes"
done
# Another code page, decoded by Windows' own tables.
compare "awkward.not in cp1250" "$work/out" "$PWD/tests/fixtures/awkward.not" --encoding cp1250
# Vietnamese in Windows-1258: letters written as a base letter and a
# combining mark (acute, grave, tilde, hook above, dot below), letters of
# their own (â, ă, ê, ô, ơ, ư, đ, Á, à), a mark at a cell's end and a letter
# that could take one.
cat >"$work/vietnamese.csv" <<'TEXT'
recfile,time,record,field,note
phongkham.rec,03.06.24 08:15,1,TEN,Nguyễn Văn A
phongkham.rec,03.06.24 08:20,2,TEN,Trần Thị Hồng
phongkham.rec,03.06.24 08:22,2,QUEQUAN,Đà Nẵng; Hà Nội
phongkham.rec,03.06.24 08:30,3,TUOI,"tuổi không rõ
ghi lại theo cán bộ"
phongkham.rec,03.06.24 08:41,4,MONAN,"Phở đây, Áo dài, Á, Đức"
TEXT
# SPSS counts a string's width in bytes, which the decomposed letters make
# wider (its dictionary says A47 for A43), so sav is left out.
nfc=1 expected=$work/vietnamese.csv skip=sav
compare "vietnamese-cp1258.not in windows-1258" "$work/out" "$PWD/tests/windows/vietnamese-cp1258.not" -e windows-1258
nfc=0 expected="" skip=""
# Paths of over 300 characters, which the ANSI file functions refuse.
long=$work/$(printf 'a%.0s' {1..100})/$(printf 'b%.0s' {1..100})/$(printf 'c%.0s' {1..100})
mkdir -p "$long"
cp samples/clinic-key.not "$long/clinic-key.not"
compare "clinic-key.not at a path of ${#long} characters" "$long" "$long/clinic-key.not"
# Folders and names in Greek, Cyrillic, Chinese and with an emoji, beyond
# the ANSI code page: every format written under such a name, from a notes
# file under one. (UTF-8 bytes: the scripts' own locale may not know them.)
for script in $'\xce\x94\xce\xb5\xce\xb4\xce\xbf\xce\xbc\xce\xad\xce\xbd\xce\xb1' \
    $'\xd0\x94\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5' $'\xe6\x95\xb0\xe6\x8d\xae' \
    $'\xf0\x9f\x93\x8b notes'; do
    mkdir -p "$work/$script"
    cp samples/clinic-record.not "$work/$script/$script.not"
    stem="$script out" compare "clinic-record.not as $script" "$work/$script" "$work/$script/$script.not"
done
# The look-alike trap: U+03A9 (Omega) is "O" in the ANSI code page's best
# fit. Converting the one must read it and write beside it, never the other.
trap_folder=$work/look-alike
mkdir "$trap_folder"
omega=$'\xce\xa9'
cp samples/clinic-record.not "$trap_folder/${omega}study.not"
cp samples/clinic-key.not "$trap_folder/Ostudy.not"
"$linux" -o "$work/omega.txt" "$trap_folder/${omega}study.not" >/dev/null
(cd "$trap_folder" && wine "$windows" "${omega}study.not" >/dev/null && wine "$windows" -o "${omega}mega.txt" "${omega}study.not" >/dev/null)
if cmp -s "$work/omega.txt" "$trap_folder/${omega}study.not.txt" && cmp -s "$work/omega.txt" "$trap_folder/${omega}mega.txt" &&
    [ ! -e "$trap_folder/Ostudy.not.txt" ] && [ ! -e "$trap_folder/Omega.txt" ]; then
    same=$((same + 1))
else
    differ=$((differ + 1))
    echo "DIFFERS: the look-alike trap: $(ls "$trap_folder" | tr '\n' ' ')"
fi
echo "windows: $same passed, $differ failed (${#formats[@]} formats: ${formats[*]})"
[ "$differ" -eq 0 ]
