#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads every output format back with readers that are not ours and checks
each cell against the tab-delimited output's cell, decoded from the notes
file's code page.

Usage: formats_readback.py QUENTRA_CONVERT FIXTURES_FOLDER FORMAT
       formats_readback.py --rows WRITE_ROWS FORMAT
FORMAT is csv, xlsx, dta or sav. With --rows, tables of cells written here
by hand go through the format writer (tests/write_rows_tool.cpp) and are
read back; GNU PSPP must read every sav file without a warning. Exits 77 (skipped) when this build cannot
write the format or the reader is missing, except under CI=true, where
everything must be there.
"""
import codecs
import csv
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

rows_mode = sys.argv[1] == "--rows"
if rows_mode:
    write_rows, fmt = sys.argv[2], sys.argv[3]
else:
    convert, fixtures, fmt = sys.argv[1], sys.argv[2], sys.argv[3]
in_ci = os.environ.get("CI") == "true"
failures = []
checks = 0


def check(name, expected, actual):
    global checks
    checks += 1
    if expected != actual:
        failures.append(f"FAILED: {name}\n  expected: {expected!r:.2000}\n  actual:   {actual!r:.2000}")


def skip(why):
    if in_ci:
        print(f"FAILED: {why} (CI must have every format and reader)")
        sys.exit(1)
    print(f"SKIPPED: {why}")
    sys.exit(77)


# Bytes a code page leaves undefined stand for the code point of the same
# value, as Windows decodes them.
codecs.register_error("same_value", lambda e: ("".join(chr(b) for b in e.object[e.start:e.end]), e.end))
undefined_bytes = [0]
# The first of them in the text, as the notice's example.
first_undefined = [None]


def count_same_value(e):
    undefined_bytes[0] += e.end - e.start
    if first_undefined[0] is None:
        first_undefined[0] = e.object[e.start]
    return codecs.lookup_error("same_value")(e)


codecs.register_error("count_same_value", count_same_value)

UNHOLDABLE = {
    "csv": re.compile("\x00"),
    "dta": re.compile("\x00"),
    "sav": re.compile("\x00"),
    "xlsx": re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f]"),
}


# A record or key value that is written as a number: "0", or up to 15
# digits without a leading zero, with a "-" before them or not.
PLAIN_NUMBER = re.compile("0|-?[1-9][0-9]{0,14}")
# Why any other value keeps the column text: the first pattern that
# matches the whole value.
TEXT_KEY_REASONS = [
    (re.compile(r"\+[0-9]+"), "has a plus sign"),
    (re.compile(r"-0"), "is zero with a sign"),
    (re.compile(r"-?0[0-9]+"), "has a leading zero"),
    (re.compile(r"-?[0-9]{16,}"), "has more than 15 digits"),
    (re.compile(r".*", re.S), "is not a whole number"),
]
CSV_MARK = b"\xef\xbb\xbf"


def text_key_notice(header, values):
    """What the converter says of a record or key column that these values
    keep text in xlsx, dta and sav: the first value that is no number, on
    one line, and why; None for a column of numbers."""
    for value in values:
        if PLAIN_NUMBER.fullmatch(value):
            continue
        column = "record" if header[2] == "record" else "key"
        if value == "":
            return f"{column} column written as text: a value is empty"
        shown = "".join({"\r": "\\r", "\n": "\\n", "\t": "\\t"}.get(c, f"\\x{ord(c):02X}")
                        if ord(c) < 0x20 or c == "\x7f" else c for c in value[:40])
        if len(value) > 40:
            shown += "..."
        why = next(reason for pattern, reason in TEXT_KEY_REASONS if pattern.fullmatch(value))
        return f"{column} column written as text: {shown} {why}"
    return None


def continuation_lines(notes_bytes, header):
    """Each entry's continuation lines, read from the notes file itself:
    after its first two lines, up to a Ctrl-Z at a line start, every
    non-empty line without the entry marker ("  Field: " in record mode,
    " (" + key field + " =" otherwise) continues the entry before it."""
    marker = b"  Field: " if header[2] == b"record" else b" (" + header[2] + b" ="
    entries = []
    for line in notes_bytes.split(b"\n")[2:]:
        if line.startswith(b"\x1a"):
            break
        line = line.replace(b"\r", b"")
        if not line:
            continue
        if marker in line:
            entries.append([])
        elif entries:
            entries[-1].append(line)
    return entries


def table_note(tsv_note, lines):
    """The note cell of the table formats: the tab-delimited note is the
    entry line's note, "; " when it has one, and the continuation lines run
    together; the cell keeps the note and puts each line after an LF."""
    joined = b"".join(lines)
    assert tsv_note.endswith(joined)
    note = tsv_note[:len(tsv_note) - len(joined)]
    if note:
        assert note.endswith(b"; ")
        note = note[:-2]
    for line in lines:
        note = line if not note else note + b"\n" + line
    return note


def expected_table(tsv_bytes, encoding, notes_bytes):
    """Rows of five cells: a row is cut at its first four TABs; the note is
    rebuilt with its lines."""
    assert tsv_bytes.endswith(b"\r\n")
    rows = []
    for line in tsv_bytes[:-2].split(b"\r\n"):
        cells = line.split(b"\t", 4)
        cells += [b""] * (5 - len(cells))
        rows.append(cells)
    entries = continuation_lines(notes_bytes, rows[0])
    assert len(entries) == len(rows) - 1
    for row, lines in zip(rows[1:], entries):
        row[4] = table_note(row[4], lines)
    return [[UNHOLDABLE[fmt].sub("\ufffd", c.decode(encoding, "same_value")) for c in row] for row in rows]


def replaced_count(tsv_bytes, encoding):
    return len(UNHOLDABLE[fmt].findall(tsv_bytes.decode(encoding, "same_value")))


def undefined_count(tsv_bytes, encoding):
    """Bytes Python's codec finds undefined in the code page."""
    undefined_bytes[0] = 0
    first_undefined[0] = None
    tsv_bytes.decode(encoding, "count_same_value")
    return undefined_bytes[0], first_undefined[0]


def run(args, stdin=None, locale="C.UTF-8"):
    """The converter in `locale`, whose language chooses the default code
    page."""
    env = dict(os.environ, LC_ALL=locale)
    return subprocess.run([convert] + args, input=stdin, capture_output=True, env=env)


if rows_mode:
    if subprocess.run([write_rows, fmt, "windows-1252", os.devnull, os.devnull], capture_output=True).returncode == 77:
        skip(f"this build cannot write {fmt}")
elif run(["-f", fmt, "-o", os.devnull, os.devnull]).stderr.find(b"this build cannot write") >= 0:
    skip(f"this build of quentra-convert cannot write {fmt}")

if fmt == "sav" and not shutil.which("pspp"):
    skip("GNU PSPP is not installed (Debian package pspp)")
if fmt in ("dta", "sav") and not (shutil.which("readstat") and shutil.which("extract_metadata")):
    skip("the readstat command is not installed (Debian package readstat)")
if fmt in ("xlsx", "csv"):  # a csv is read back through a workbook too
    try:
        import openpyxl
    except ImportError:
        skip("openpyxl is not installed (Debian package python3-openpyxl)")
if rows_mode and fmt in ("xlsx", "dta"):
    try:
        import pandas
    except ImportError:
        skip("pandas is not installed (Debian package python3-pandas)")


def xlsx_text(value):
    """A cell's text as Excel, LibreOffice and readxl show it: "_xHHHH_" is
    the character U+HHHH (ECMA-376, ST_Xstring). openpyxl gives the stored
    text without this step."""
    if not isinstance(value, str):
        return value
    return re.sub("_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), value)


def read_back(path, numeric_column=None):
    """The rows as the other program reads them, header first."""
    if fmt == "csv":
        with open(path, "rb") as f:
            data = f.read()
        # A UTF-8 byte-order mark, then the cells.
        check(f"{path}: csv begins with a byte-order mark", CSV_MARK, data[:3])
        return [row for row in csv.reader(io.StringIO(data[3:].decode("utf-8"), newline=""))]
    if fmt == "xlsx":
        book = openpyxl.load_workbook(path)
        sheet = book.active
        rows = []
        for row in sheet.iter_rows():
            for cell in row:
                # Text cells only, never a date, formula or bool; numbers
                # only in a record or key column of plain numbers.
                kind = "n" if cell.column - 1 == numeric_column and cell.row > 1 else "s"
                check(f"{path}: cell {cell.coordinate} type", kind, cell.data_type if cell.value is not None else kind)
            rows.append(["" if cell.value is None else xlsx_text(cell.value) for cell in row])
        check(f"{path}: header frozen", "A2", sheet.freeze_panes)
        return rows
    listing = subprocess.run(["readstat", path, "-"], capture_output=True, check=True).stdout
    rows = [row for row in csv.reader(io.StringIO(listing.decode("utf-8"), newline=""))]
    # ReadStat's reader drops the trailing blanks of fixed-width strings.
    return rows[:1] + [[c.rstrip(" ") for c in row] for row in rows[1:]]


def check_format(name, notes, encoding, extra_args, hand=None, locale="C.UTF-8", default_page=None):
    """hand, where given, holds the cells written by hand (the header and
    the rows), whether the record or key column is numeric, the variable
    names of dta and sav, the continuation columns of each format and what
    the converter says on standard error about them. Without --encoding
    the converter runs in `locale` and names `default_page`, its code page,
    where the notes hold bytes above 127."""
    global checks
    work = tempfile.mkdtemp(prefix="quentra formats ")
    try:
        tsv = run(["-o", os.path.join(work, "out.txt")] + extra_args + [notes], locale=locale)
        check(f"{name}: tsv status", 0, tsv.returncode)
        with open(os.path.join(work, "out.txt"), "rb") as f:
            tsv_bytes = f.read()
        with open(notes, "rb") as f:
            notes_bytes = f.read()
        expected = [hand["header"]] + hand["rows"] if hand else expected_table(tsv_bytes, encoding, notes_bytes)
        extra = hand.get(fmt, []) if hand else []
        output = os.path.join(work, f"out.{fmt}")
        result = run(["-f", fmt, "-o", output] + extra_args + [notes], locale=locale)
        check(f"{name}: status", 0, result.returncode)
        check(f"{name}: summary as for tsv", tsv.stdout, result.stdout)
        replaced = replaced_count(tsv_bytes, encoding)
        report = []
        if replaced:
            report.append(f"{replaced} character{'s' if replaced != 1 else ''} that {fmt} cannot hold "
                          f"({'NUL and control characters' if fmt == 'xlsx' else 'NUL'}) written as U+FFFD")
        undefined, first = undefined_count(tsv_bytes, encoding)
        if undefined:
            page = extra_args[-1] if "--encoding" in extra_args else (default_page or "Windows-1252")
            report.append(f"{undefined} byte{'s' if undefined != 1 else ''} that {page} "
                          f"does not define written as the character of the same number (0x{first:02X} as U+{first:04X})")
        if hand and hand.get(fmt + "_continued"):
            count = hand[fmt + "_continued"]
            report.append(f"{count} note{'s' if count != 1 else ''} longer than one cell "
                          "continued in further note columns")
        if "--encoding" not in extra_args and re.search(b"[\x80-\xff]", tsv_bytes):
            report.append(f"bytes above 127 read in code page {default_page or 'Windows-1252'}, the default here "
                          "(-e names another)")
        # Last: the record or key column kept text, named by its first value.
        key_notice = text_key_notice(expected[0], [row[2] for row in expected[1:]]) if fmt != "csv" else None
        if key_notice:
            report.append(key_notice)
        check(f"{name}: notices", "".join(f"quentra-convert: {output}: {line}\n" for line in report).encode(),
              result.stderr)
        header, rows = expected[0], expected[1:]
        # The record or key column is numbers when every value is "0" or
        # up to 15 digits without a leading zero, "-" or not (not in csv).
        numeric = fmt != "csv" and all(PLAIN_NUMBER.fullmatch(row[2]) for row in rows)
        if hand:
            check(f"{name}: numeric record or key column", hand["numeric"] and fmt != "csv", numeric)
        if numeric:
            rows = [row[:2] + [int(row[2])] + row[3:] for row in rows]
        actual = read_back(output, numeric_column=2 if numeric else None)
        if hand:
            check(f"{name}: continuation columns", extra, actual[0][5:])
            # A note continued over several columns is whole once they are
            # joined in order; every other row leaves them empty.
            for i, row in enumerate(actual[1:]):
                if len(hand["rows"][i][4]) < 9000:
                    check(f"{name}: row {i + 1} continuation columns empty", [""] * len(extra), row[5:])
            actual = [actual[0][:5]] + [row[:4] + ["".join(row[4:])] for row in actual[1:]]
            if fmt in ("dta", "sav"):
                check(f"{name}: variable names", hand.get(fmt + "_names", hand["names"]), actual[0])
        if fmt in ("dta", "sav") and numeric:
            for row in actual[1:]:
                row[2] = int(float(row[2]))
        if fmt in ("dta", "sav"):
            # Compared without trailing blanks, as read back: SPSS pads its
            # strings with blanks, so a sav file cannot keep them; the dta
            # file keeps them, which the raw check below shows.
            rows = [[c.rstrip(" ") if isinstance(c, str) else c for c in row] for row in rows]
            names = actual[0]
            check(f"{name}: variable count", 5, len(names))
            for n in names:
                check(f"{name}: valid variable name {n}", True, re.fullmatch(r"[A-Za-z][A-Za-z0-9_]{0,31}", n) is not None)
            meta_path = os.path.join(work, "meta.json")
            subprocess.run(["extract_metadata", output, meta_path], capture_output=True, check=True)
            with open(meta_path, encoding="utf-8") as f:
                meta = json.load(f)
            labels = ["Data file", "Time of note", "Record number" if header[2] == "record" else header[2], "Field", "Note"]
            labels += [f"Note, continued {i}" for i in range(1, len(extra) + 1)]
            check(f"{name}: variable labels", labels, [v.get("label", "") for v in meta["variables"]])
            types = ["STRING"] * len(labels)
            if numeric:
                types[2] = "NUMERIC"
            check(f"{name}: variable types", types, [v["type"] for v in meta["variables"]])
            if fmt == "sav":
                _, said = pspp_dictionary(output, work)
                check(f"{name}: PSPP reads it without a warning", [],
                      [line for line in said.splitlines() if re.search(r"warning|error", line, re.I)])
            if fmt == "dta":
                with open(output, "rb") as f:
                    raw = f.read()
                for i, row in enumerate(expected[1:], 1):
                    check(f"{name}: dta row {i} note stored whole", True, row[4].encode() in raw)
        else:
            check(f"{name}: header row", header, actual[0])
        check(f"{name}: row count", len(rows), len(actual) - 1)
        for i, (want, got) in enumerate(zip(rows, actual[1:]), 1):
            check(f"{name}: row {i}", want, got)
        if fmt == "csv":
            # RFC 4180, every field quoted, CR LF: as Python's own writer puts it.
            buffer = io.StringIO(newline="")
            csv.writer(buffer, quoting=csv.QUOTE_ALL, lineterminator="\r\n").writerows(expected)
            with open(output, "rb") as f:
                check(f"{name}: csv bytes", CSV_MARK + buffer.getvalue().encode("utf-8"), f.read())
        # The same from standard input to standard output.
        with open(notes, "rb") as f:
            piped = run(["-f", fmt, "-o", "-"] + extra_args + ["-"], stdin=f.read(), locale=locale)
        check(f"{name}: piped status", 0, piped.returncode)
        if fmt == "csv":
            with open(output, "rb") as f:
                check(f"{name}: piped output", f.read(), piped.stdout)
        else:
            # Workbooks, Stata and SPSS files carry the time they were written.
            piped_path = os.path.join(work, f"piped.{fmt}")
            with open(piped_path, "wb") as f:
                f.write(piped.stdout)
            piped_rows = read_back(piped_path, numeric_column=2 if numeric else None)
            if hand:
                piped_rows = [piped_rows[0][:5]] + [row[:4] + ["".join(row[4:])] for row in piped_rows[1:]]
            if fmt in ("dta", "sav") and numeric:
                for row in piped_rows[1:]:
                    row[2] = int(float(row[2]))
            check(f"{name}: piped output read back", actual, piped_rows)
        check(f"{name}: piped summary on stderr", True, piped.stderr.startswith(tsv.stdout))
    finally:
        shutil.rmtree(work)



# Hand-written tables: (name, mode, header, rows, expected). The expected
# values are counted by hand: whether the record or key column is numeric,
# the note columns' names in xlsx and in sav (dta and csv never continue),
# the notes continued, and for the first cases the display widths.
LONG = "abcdefghi " * 10000  # 100,000 characters, a blank every ten
AE = "\u00e4" * 20000  # 40,000 bytes of UTF-8
ESCAPES = "_x0041_" * 5000  # 35,000 characters, 65,000 once escaped in xlsx
NAMES = ["recfile", "time", "record", "field", "note"]
LABELS = ["Data file", "Time of note", "Record number", "Field", "Note"]
ROW_CASES = [
    ("TABs and line ends inside every column", "record", ["recfile", "time", "record", "field", "note"],
     [["clinic\t.rec", "12.05.04\t09:41", "1\t7", "AG\tE", "checked; then\tmore"],
      ["clinic\t.rec", "12.05.04 09:42", "18", "F\r\nG", "=1+1; "]],
     dict(numeric=False, widths=[11, 14, 3, 4, 18], names=NAMES, labels=LABELS,
          notice="record column written as text: 1\\t7 is not a whole number")),
    ("plain record numbers", "record", ["recfile", "time", "record", "field", "note"],
     [["a.rec", "t1", "17", "AGE", "one"], ["a.rec", "t2", "0", "AGE", "two"],
      ["a.rec", "t3", "999999999", "AGE", "three"]],
     dict(numeric=True, widths=[5, 2, 9, 3, 5], names=NAMES, labels=LABELS)),
    ("a leading zero keeps the column text", "record", ["recfile", "time", "record", "field", "note"],
     [["a.rec", "t1", "17", "AGE", "one"], ["a.rec", "t2", "007", "AGE", "two"]],
     dict(numeric=False, names=NAMES, labels=LABELS, notice="record column written as text: 007 has a leading zero")),
    # Record numbers and keys at the edges, each read back as the number
    # written, exactly: up to 15 digits are numbers, negative ones too.
    ("numbers of up to 15 digits", "key", ["recfile", "time", "ID", "field", "note"],
     [["a.rec", "t1", "999999999", "AGE", "9 digits"], ["a.rec", "t2", "1000000000", "AGE", "10 digits"],
      ["a.rec", "t3", "2147483648", "AGE", "2^31"], ["a.rec", "t4", "4294967296", "AGE", "2^32"],
      ["a.rec", "t5", "12345678901", "AGE", "11 digits"], ["a.rec", "t6", "999999999999999", "AGE", "15 digits"],
      ["a.rec", "t7", "-999999999999999", "AGE", "15 digits"], ["a.rec", "t8", "-5", "AGE", "negative"],
      ["a.rec", "t9", "0", "AGE", "zero"]],
     dict(numeric=True, widths=[5, 2, 16, 3, 9], names=["recfile", "time", "ID", "field", "note"],
          labels=["Data file", "Time of note", "ID", "Field", "Note"])),
    ("ten digits in record mode", "record", ["recfile", "time", "record", "field", "note"],
     [["a.rec", "t1", "1000000000", "AGE", "one"]],
     dict(numeric=True, names=NAMES, labels=LABELS)),
    ("16 digits keep the column text", "record", ["recfile", "time", "record", "field", "note"],
     [["a.rec", "t1", "17", "AGE", "one"], ["a.rec", "t2", "1000000000000000", "AGE", "two"],
      ["a.rec", "t3", "007", "AGE", "three"]],
     dict(numeric=False, names=NAMES, labels=LABELS,
          notice="record column written as text: 1000000000000000 has more than 15 digits")),
    ("2^53 keeps the column text", "key", ["recfile", "time", "ID", "field", "note"],
     [["a.rec", "t1", "9007199254740992", "AGE", "one"], ["a.rec", "t2", "9007199254740993", "AGE", "two"]],
     dict(numeric=False, names=["recfile", "time", "ID", "field", "note"],
          labels=["Data file", "Time of note", "ID", "Field", "Note"],
          notice="key column written as text: 9007199254740992 has more than 15 digits")),
    ("leading zeros in a text key", "key", ["recfile", "time", "ID", "field", "note"],
     [["a.rec", "t1", "12", "AGE", "one"], ["a.rec", "t2", "0012", "AGE", "two"], ["a.rec", "t3", "-012", "AGE", "3"]],
     dict(numeric=False, names=["recfile", "time", "ID", "field", "note"],
          labels=["Data file", "Time of note", "ID", "Field", "Note"],
          notice="key column written as text: 0012 has a leading zero")),
    ("a plus sign keeps the column text", "key", ["recfile", "time", "ID", "field", "note"],
     [["a.rec", "t1", "+5", "AGE", "one"], ["a.rec", "t2", "5", "AGE", "two"]],
     dict(numeric=False, names=["recfile", "time", "ID", "field", "note"],
          labels=["Data file", "Time of note", "ID", "Field", "Note"],
          notice="key column written as text: +5 has a plus sign")),
    ("minus zero keeps the column text", "key", ["recfile", "time", "ID", "field", "note"],
     [["a.rec", "t1", "-0", "AGE", "one"], ["a.rec", "t2", "0", "AGE", "two"]],
     dict(numeric=False, names=["recfile", "time", "ID", "field", "note"],
          labels=["Data file", "Time of note", "ID", "Field", "Note"],
          notice="key column written as text: -0 is zero with a sign")),
    ("an empty key keeps the column text", "key", ["recfile", "time", "ID", "field", "note"],
     [["a.rec", "t1", "", "AGE", "one"], ["a.rec", "t2", "5", "AGE", "two"]],
     dict(numeric=False, names=["recfile", "time", "ID", "field", "note"], labels=["Data file", "Time of note", "ID", "Field", "Note"],
          notice="key column written as text: a value is empty")),
    ("a key field named NOTE", "key", ["recfile", "time", "NOTE", "field", "note"],
     [["a.rec", "t1", "A1", "AGE", "one"], ["a.rec", "t2", "B2", "AGE", "two"]],
     dict(numeric=False, names=["recfile", "time", "NOTE_2", "field", "note"],
          labels=["Data file", "Time of note", "NOTE", "Field", "Note"],
          notice="key column written as text: A1 is not a whole number")),
    ("a numeric key with its own header", "key", ["recfile", "time", "Patient No.", "field", "note"],
     [["a.rec", "t1", "5", "AGE", "one"], ["a.rec", "t2", "6", "AGE", "two"]],
     dict(numeric=True, names=["recfile", "time", "Patient_No_", "field", "note"],
          labels=["Data file", "Time of note", "Patient No.", "Field", "Note"])),
    ("texts that look like xlsx escapes", "record", ["recfile", "time", "record", "field", "note"],
     [["a_x0041_.rec", "t1", "7", "F_x005F_", "code _x0041_"], ["a.rec", "t2", "8", "F", "_x000D_ and __x005f_x0042_"]],
     dict(numeric=True, names=NAMES, labels=LABELS)),
    ("long notes", "record", ["recfile", "time", "record", "field", "note"],
     [["a.rec", "t1", "1", "F", LONG], ["a.rec", "t2", "2", "F", AE], ["a.rec", "t3", "3", "F", "short"],
      ["a.rec", "t4", "4", "F", ESCAPES], ["a.rec", "t5", "5", "F", "code _x0041_ and _x000D_"]],
     dict(numeric=True, names=NAMES, labels=LABELS,
          xlsx=["n0001", "n0002", "n0003"], xlsx_continued=2,
          sav=[f"n{i:04d}" for i in range(1, 11)], sav_continued=3)),
]


def encode_rows(mode, header, rows):
    out = mode.encode() + b"\n"
    for row in [header] + rows:
        for cell in row:
            data = cell.encode("cp1252")
            out += str(len(data)).encode() + b":" + data
    return out


def pspp_dictionary(path, work):
    """PSPP's variables table as rows of cells, and everything it said."""
    syntax = os.path.join(work, "read.sps")
    listing = os.path.join(work, "listing.csv")
    with open(syntax, "w", encoding="utf-8") as f:
        f.write(f"GET FILE='{path}'.\nDISPLAY DICTIONARY.\nLIST.\n")
    result = subprocess.run(["pspp", "-O", "format=csv", "-o", listing, syntax], capture_output=True)
    with open(listing, encoding="utf-8", errors="replace") as f:
        text = f.read()
    table = []
    for row in csv.reader(io.StringIO(text, newline="")):
        if len(row) >= 9 and row[0] != "Name" and row[1].isdigit():
            table.append(row)
    return table, result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace") + text


def soffice(work):
    """LibreOffice's command, headless, with a profile of its own in
    `work`: tests run at the same time would otherwise share one, and a
    second LibreOffice hands its work to the first or fails."""
    profile = pathlib.Path(work, "libreoffice profile").as_uri()
    return [shutil.which("soffice"), f"-env:UserInstallation={profile}", "--headless"]


def libreoffice_csv(work, workbook):
    """Converts `workbook` to a csv beside it in `work` with LibreOffice, on
    a profile of its own (soffice). A conversion that fails is the test's
    failure, not an empty or an earlier csv read back."""
    done = subprocess.run(soffice(work) + ["--convert-to",
                          "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false",
                          "--outdir", work, workbook], capture_output=True, timeout=300)
    check(f"LibreOffice converting {os.path.basename(workbook)}: exit code, standard error", (0, ""),
          (done.returncode, "" if done.returncode == 0 else done.stderr.decode(errors="replace")))
    return done.returncode == 0


def check_key_column(name, output, work, values, numeric):
    """The record or key column as openpyxl, pandas and PSPP read it: the
    numbers written, exactly, in a cell formatted "0" (xlsx), a double
    (dta), an F format wide enough (sav); or else the texts as written."""
    want = [int(v) for v in values] if numeric else values
    if fmt == "xlsx":
        sheet = openpyxl.load_workbook(output).active
        cells = [row[2] for row in sheet.iter_rows(min_row=2)]
        check(f"{name}: openpyxl key cells", want, [c.value if c.value is not None else "" for c in cells])
        check(f"{name}: xlsx key cell formats", ["0" if numeric else "@"] * len(cells),
              [c.number_format for c in cells])
    elif fmt == "dta":
        import pandas as pd
        column = pd.read_stata(output).iloc[:, 2]
        check(f"{name}: pandas key type", "float64" if numeric else "object", str(column.dtype))
        check(f"{name}: pandas key values", want,
              [int(v) if numeric and float(v).is_integer() else v for v in column])
    elif fmt == "sav":
        table, said = pspp_dictionary(output, work)
        print_format = table[2][7]
        if numeric:
            digits = max(len(v) for v in values)
            check(f"{name}: PSPP key format", f"F{digits}.0", print_format)
        else:
            check(f"{name}: PSPP key format is text", True, print_format.startswith("A"))
        # The LIST after the dictionary: the values as PSPP shows them.
        listed = said[said.index("Table: Data List"):]
        shown = [row[2] if len(row) > 2 else row for row in csv.reader(io.StringIO(listed, newline=""))][2:2 + len(values)]
        check(f"{name}: PSPP key values", [str(v) for v in want], [c.strip() for c in shown])


def check_rows_case(name, mode, header, rows, want):
    work = tempfile.mkdtemp(prefix="quentra rows ")
    try:
        source = os.path.join(work, "rows")
        with open(source, "wb") as f:
            f.write(encode_rows(mode, header, rows))
        output = os.path.join(work, f"out.{fmt}")
        result = subprocess.run([write_rows, fmt, "windows-1252", source, output], capture_output=True)
        check(f"{name}: status", 0, result.returncode)
        extra = want.get(fmt, [])
        continued = want.get(fmt + "_continued", 0)
        notices = [f"{continued} note{'s' if continued != 1 else ''} longer than one cell continued in further "
                   "note columns"] if continued else []
        if want.get("notice") and fmt != "csv":
            notices.append(want["notice"])
        check(f"{name}: report", f"replaced 0 continued {continued}\n" + "".join(f"notice: {n}\n" for n in notices),
              result.stdout.decode())
        numeric = want["numeric"] and fmt != "csv"
        strip = fmt in ("dta", "sav")  # their readers drop trailing blanks

        def cell(value, column):
            if column == 2 and numeric:
                return int(value)
            return value.rstrip(" ") if strip else value

        expected = [[cell(row[c], c) for c in range(4)] + [row[4].rstrip(" ") if strip else row[4]] for row in rows]
        actual = read_back(output) if fmt != "xlsx" else read_back(output, numeric_column=2 if numeric else None)
        if fmt in ("csv", "xlsx"):
            check(f"{name}: header row", header + extra, actual[0])
        else:
            check(f"{name}: variable names", want["names"] + extra, actual[0])
        got = []
        for row in actual[1:]:
            if fmt in ("dta", "sav") and numeric:
                row[2] = int(float(row[2]))
            got.append(row[:4] + ["".join(row[4:])])
        check(f"{name}: rows, note columns joined", expected, got)
        # Rows whose note fits leave the continuation columns empty.
        for i, row in enumerate(actual[1:]):
            if len(rows[i][4]) < 9000:
                check(f"{name}: row {i + 1} continuation columns empty", [""] * len(extra), row[5:])
        if fmt == "xlsx" and shutil.which("soffice") and all(len(row[4]) < 1000 for row in rows):
            # LibreOffice (Debian's libreoffice-calc-nogui) as a second
            # reader of the escapes; it keeps a line end in a cell as LF
            # only.
            if libreoffice_csv(work, output):
                with open(os.path.join(work, "out.csv"), newline="", encoding="utf-8") as f:
                    shown = list(csv.reader(f))
                check(f"{name}: LibreOffice",
                      [header] + [[str(c).replace("\r\n", "\n") for c in row] for row in expected], shown)
        if fmt in ("dta", "sav"):
            meta_path = os.path.join(work, "meta.json")
            subprocess.run(["extract_metadata", output, meta_path], capture_output=True, check=True)
            with open(meta_path, encoding="utf-8") as f:
                meta = json.load(f)
            labels = want["labels"] + [f"Note, continued {i}" for i in range(1, len(extra) + 1)]
            check(f"{name}: variable labels", labels, [v.get("label", "") for v in meta["variables"]])
            types = ["STRING"] * len(labels)
            if numeric:
                types[2] = "NUMERIC"
            check(f"{name}: variable types", types, [v["type"] for v in meta["variables"]])
        if fmt == "dta":
            import pandas as pd
            with pd.io.stata.StataReader(output) as reader:
                reader.read()
                # pandas 2.2 keeps the display formats as _fmtlist only.
                formats = list(getattr(reader, "fmtlist", None) or reader._fmtlist)
            if "widths" in want:
                check(f"{name}: display formats", [f"%{w}s" if not (c == 2 and numeric) else f"%{w}.0f"
                                                   for c, w in enumerate(want["widths"])], formats)
            for c, f_ in enumerate(formats):
                if not (c == 2 and numeric):
                    check(f"{name}: string format {f_}", True, re.fullmatch(r"%[0-9]+s", f_) is not None)
        if fmt == "sav":
            table, said = pspp_dictionary(output, work)
            check(f"{name}: PSPP reads it without a warning", [],
                  [line for line in said.splitlines() if re.search(r"warning|error", line, re.I)])
            check(f"{name}: PSPP names", want["names"] + extra, [row[0] for row in table])
            if "widths" in want:
                check(f"{name}: display widths", [str(w) for w in want["widths"]], [row[5] for row in table])
        if fmt != "csv":
            check_key_column(name, output, work, [row[2] for row in rows], numeric)
        if want["numeric"] and fmt in ("xlsx", "dta"):
            # The notes merge with a data file's numeric record column.
            import pandas as pd
            notes = (pd.read_excel(output, dtype={header[2]: "int64"}) if fmt == "xlsx" else pd.read_stata(output))
            key = header[2] if fmt == "xlsx" else want["names"][2]
            data = pd.DataFrame({key: [int(r[2]) for r in rows], "age": list(range(len(rows)))})
            try:
                merged = notes.merge(data, on=key)
                check(f"{name}: merges with a numeric data column", len(rows), len(merged))
            except Exception as e:
                check(f"{name}: merges with a numeric data column", "merged", repr(e))
    finally:
        shutil.rmtree(work)


if rows_mode:
    for case in ROW_CASES:
        check_rows_case(*case)

# The fixtures with a TAB inside a column before the note, cell by cell as
# the entry lines' rules give them: the data file's name, the time, the
# key value and the field name each keep their TAB in their own column.
HAND_TABLES = {
    "tabs.not": dict(
        header=["recfile", "time", "record", "field", "note"],
        rows=[["clinic\t.rec", "12.05.04\t09:41", "17", "AGE", "checked"],
              ["clinic\t.rec", "12.05.04 09:42", "18", "AG\tE", "age\tgiven\nmore\there"]],
        numeric=True, names=["recfile", "time", "record", "field", "note"]),
    "tabkeys.not": dict(
        header=["recfile", "time", "NOTE", "field", "note"],
        rows=[["ward\t2.rec", "12.05.04 09:41", "3\t02", "WEIGHT", "estimated"],
              ["ward\t2.rec", "12.05.04\t11:30", "007", "H\tT", "not\tmeasured"]],
        numeric=False, names=["recfile", "time", "NOTE_2", "field", "note"]),
}


def notes_file(work, name, mode_lines):
    """A notes file written here: its first two lines and the entry lines
    given (Windows-1252 bytes)."""
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(b"Data entry notes for study.rec\r\n----\r\n" + b"".join(line + b"\r\n" for line in mode_lines))
    return path


LONG_NOTE = "abcdefghi " * 10000  # 100,000 characters, a blank every ten
AE_NOTE = "\u00e4" * 20000  # 20,000 characters, 40,000 bytes of UTF-8
BASE_NAMES = ["recfile", "time", "record", "field", "note"]


def converter_cases(work):
    """Notes files written here with their cells by hand: long notes, a
    record column of plain numbers and one with a leading zero."""
    entry = lambda t, r, note: f"12.05.04 {t} Record {r}  Field: F : {note}".encode("cp1252")
    key_entry = lambda t, r, key, value, note: (
        f"12.05.04 {t} Record {r} ({key} = {value})  Field: F : {note}".encode("cp1252"))
    return [
        ("long notes through the converter",
         notes_file(work, "long.not", [entry("09:41", 1, LONG_NOTE), entry("09:42", 2, AE_NOTE), entry("09:43", 3, "x")]),
         dict(header=BASE_NAMES,
              rows=[["study.rec", "12.05.04 09:41", "1", "F", LONG_NOTE],
                    ["study.rec", "12.05.04 09:42", "2", "F", AE_NOTE],
                    ["study.rec", "12.05.04 09:43", "3", "F", "x"]],
              numeric=True, names=BASE_NAMES, merge=True,
              xlsx=["n0001", "n0002", "n0003"], xlsx_continued=1,
              sav=[f"n{i:04d}" for i in range(1, 11)], sav_continued=2)),
        # Key fields named like a continuation column or like a segment of
        # a long note in sav ("NOTE1"... "NOTEZ", "NOTE0"): the key keeps
        # its name where it can, the continuation columns take another
        # letter, and PSPP reads the sav file without a warning.
        ("a key field named n0001 with long notes",
         notes_file(work, "n0001.not", [key_entry("09:41", 1, "n0001", "A1", LONG_NOTE),
                                        key_entry("09:42", 2, "n0001", "B2", AE_NOTE),
                                        key_entry("09:43", 3, "n0001", "C3", "x")]),
         dict(header=["recfile", "time", "n0001", "field", "note"],
              rows=[["study.rec", "12.05.04 09:41", "A1", "F", LONG_NOTE],
                    ["study.rec", "12.05.04 09:42", "B2", "F", AE_NOTE],
                    ["study.rec", "12.05.04 09:43", "C3", "F", "x"]],
              numeric=False, names=["recfile", "time", "n0001", "field", "note"],
              xlsx=["c0001", "c0002", "c0003"], xlsx_continued=1,
              sav=[f"c{i:04d}" for i in range(1, 11)], sav_continued=2)),
        ("a key field named NOTE0 with long notes",
         notes_file(work, "note0.not", [key_entry("09:41", 1, "NOTE0", "7", LONG_NOTE),
                                        key_entry("09:42", 2, "NOTE0", "8", "x")]),
         dict(header=["recfile", "time", "NOTE0", "field", "note"],
              rows=[["study.rec", "12.05.04 09:41", "7", "F", LONG_NOTE],
                    ["study.rec", "12.05.04 09:42", "8", "F", "x"]],
              numeric=True, names=["recfile", "time", "NOTE0", "field", "note"],
              sav_names=["recfile", "time", "NOTE0_2", "field", "note"],
              xlsx=["n0001", "n0002", "n0003"], xlsx_continued=1,
              sav=[f"n{i:04d}" for i in range(1, 11)], sav_continued=1)),
        ("plain record numbers merge",
         notes_file(work, "plain.not", [entry("09:41", 17, "one"), entry("09:42", 0, "two"),
                                         entry("09:43", 999999999, "three")]),
         dict(header=BASE_NAMES,
              rows=[["study.rec", "12.05.04 09:41", "17", "F", "one"],
                    ["study.rec", "12.05.04 09:42", "0", "F", "two"],
                    ["study.rec", "12.05.04 09:43", "999999999", "F", "three"]],
              numeric=True, names=BASE_NAMES, merge=True)),
        # A study's IDs of 10 digits and more (2^31, an 11-digit person
        # number, 15 digits) merge with its numeric ID column as they are.
        ("record numbers of up to 15 digits merge",
         notes_file(work, "wide.not", [entry("09:41", 2147483648, "one"), entry("09:42", 12345678901, "two"),
                                        entry("09:43", 999999999999999, "three")]),
         dict(header=BASE_NAMES,
              rows=[["study.rec", "12.05.04 09:41", "2147483648", "F", "one"],
                    ["study.rec", "12.05.04 09:42", "12345678901", "F", "two"],
                    ["study.rec", "12.05.04 09:43", "999999999999999", "F", "three"]],
              numeric=True, names=BASE_NAMES, merge=True)),
        ("notes over several lines, an empty note, a note of continuation lines only",
         notes_file(work, "lines.not", [b"12.05.04 09:41 Record 1  Field: F : first line", b"second line",
                                         b"  third, indented", b"12.05.04 09:42 Record 2  Field: F : ",
                                         b"12.05.04 09:43 Record 3  Field: F", b"only a continuation",
                                         b"and another", b"12.05.04 09:44 Record 4  Field: F : semicolon;",
                                         b"last"]),
         dict(header=BASE_NAMES,
              rows=[["study.rec", "12.05.04 09:41", "1", "F", "first line\nsecond line\n  third, indented"],
                    ["study.rec", "12.05.04 09:42", "2", "F", ""],
                    ["study.rec", "12.05.04 09:43", "3", "F", "only a continuation\nand another"],
                    ["study.rec", "12.05.04 09:44", "4", "F", "semicolon;\nlast"]],
              numeric=True, names=BASE_NAMES, merge=True)),
        ("one 007 keeps the record column text",
         notes_file(work, "zero.not", [entry("09:41", 17, "one"), entry("09:42", "007", "two")]),
         dict(header=BASE_NAMES,
              rows=[["study.rec", "12.05.04 09:41", "17", "F", "one"],
                    ["study.rec", "12.05.04 09:42", "007", "F", "two"]],
              numeric=False, names=BASE_NAMES)),
    ]


def check_wide_sav(work, size):
    """A note of `size` bytes to sav, its rows wider than ReadStat's
    compressed-row buffer (16 MB), read back whole by GNU PSPP without a
    warning."""
    note = ("abcdefghi " * (size // 10 + 1))[:size - 1] + "z"
    notes = notes_file(work, "wide.not", [f"12.05.04 09:41 Record 1  Field: F : {note}".encode(),
                                          b"12.05.04 09:42 Record 2  Field: F : x"])
    output = os.path.join(work, "wide.sav")
    result = run(["-f", "sav", "-o", output, notes])
    name = f"a note of {size} bytes"
    check(f"{name}: status", 0, result.returncode)
    check(f"{name}: stderr", f"quentra-convert: {output}: 1 note longer than one cell continued in further note "
          "columns\n".encode(), result.stderr)
    table = os.path.join(work, "wide.csv")
    syntax = os.path.join(work, "wide.sps")
    with open(syntax, "w", encoding="utf-8") as f:
        f.write(f"GET FILE='{output}'.\nSAVE TRANSLATE /OUTFILE='{table}' /TYPE=CSV /REPLACE /FIELDNAMES /CELLS=VALUES.\n")
    pspp = subprocess.run(["pspp", syntax], capture_output=True)
    said = pspp.stdout.decode(errors="replace") + pspp.stderr.decode(errors="replace")
    check(f"{name}: PSPP reads it without a warning", [],
          [line for line in said.splitlines() if re.search(r"warning|error", line, re.I)])
    csv.field_size_limit(sys.maxsize)
    with open(table, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    os.remove(table)
    check(f"{name}: rows", 3, len(rows))
    check(f"{name}: note columns", 5 + (size + 9323) // 9324 - 1, len(rows[0]))
    check(f"{name}: note joined", note.rstrip(" "), "".join(c.rstrip(" ") for c in rows[1][4:]))
    check(f"{name}: second row", ["study.rec", "12.05.04 09:42", "2", "F", "x"], [c.rstrip(" ") for c in rows[2][:5]])


def pandas_table(path):
    """The cells as pandas reads them (sav only where pyreadstat is there),
    or None."""
    try:
        import pandas as pd
    except ImportError:
        check("pandas installed (Debian package python3-pandas)", False, in_ci)
        return None
    if fmt == "csv":
        return pd.read_csv(path, dtype=str, keep_default_na=False)
    if fmt == "xlsx":
        # dtype=object keeps each cell as stored: text as text (with dtype
        # left out, pandas turns "007" into 7), numbers as numbers (with
        # dtype=str, a numeric record column would no longer merge).
        d = pd.read_excel(path, dtype=object, keep_default_na=False)
        return d.replace(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m[1], 16)), regex=True)
    if fmt == "dta":
        return pd.read_stata(path)
    try:
        import pyreadstat  # noqa: F401
    except ImportError:
        return None
    return pd.read_spss(path)


def check_pandas(name, notes, hand):
    """pandas reads the same cells; a numeric record column merges with a
    data file's numeric record column."""
    work = tempfile.mkdtemp(prefix="quentra pandas ")
    try:
        output = os.path.join(work, f"out.{fmt}")
        run(["-f", fmt, "-o", output, notes])
        table = pandas_table(output)
        if table is None:
            return
        # The README's line that joins the note columns: the fifth and
        # every one after it.
        joined = table.iloc[:, 4:].fillna("").astype(str).agg("".join, axis=1)
        got = []
        for (_, row), note in zip(table.iterrows(), joined):
            cells = [row[c] for c in table.columns[:4]]
            cells[2] = int(cells[2]) if hand["numeric"] and fmt != "csv" else str(cells[2])
            got.append([str(c) if i != 2 else c for i, c in enumerate(cells)] + [note])
        strip = fmt == "sav"  # pandas keeps a dta string's trailing blanks
        want = [[(int(c) if i == 2 and hand["numeric"] and fmt != "csv" else (c.rstrip(" ") if strip else c))
                 for i, c in enumerate(r)] for r in hand["rows"]]
        check(f"{name}: pandas cells", want, got)
        if hand.get("merge") and fmt != "csv":  # csv carries no types
            import pandas as pd
            key = table.columns[2]
            data = pd.DataFrame({key: [int(r[2]) for r in hand["rows"]], "age": range(len(hand["rows"]))})
            try:
                check(f"{name}: pandas merge with a numeric data column", len(hand["rows"]),
                      len(table.merge(data, on=key)))
            except Exception as e:
                check(f"{name}: pandas merge with a numeric data column", "merged", repr(e))
    finally:
        shutil.rmtree(work)


def check_xlsx_escape(work):
    """A note holding "_x0041_" through the converter: stored escaped, as
    openpyxl shows the stored text, and shown as written by LibreOffice
    where installed."""
    notes = notes_file(work, "escape.not", [b"12.05.04 09:41 Record 1  Field: F_x000D_ : code _x0041_ and _x005f_"])
    output = os.path.join(work, "escape.xlsx")
    check("escape: status", 0, run(["-f", "xlsx", "-o", output, notes]).returncode)
    sheet = openpyxl.load_workbook(output).active
    check("escape: stored text", ["F_x005F_x000D_", "code _x005F_x0041_ and _x005F_x005f_"],
          [sheet["D2"].value, sheet["E2"].value])
    if shutil.which("soffice"):
        if libreoffice_csv(work, output):
            with open(os.path.join(work, "escape.csv"), newline="", encoding="utf-8") as f:
                shown = list(csv.reader(f))
            check("escape: LibreOffice", ["F_x000D_", "code _x0041_ and _x005f_"], shown[1][3:5])


def check_csv_in_spreadsheet(work):
    """A csv of letters beyond ASCII in every column, imported by LibreOffice
    as its import dialog takes it (the byte-order mark read as UTF-8,
    every column as text), shows every cell as written. Headless, its
    default import ignores the mark, so UTF-8 is named here; the dialog
    a double-click opens finds it by the mark, as Excel does."""
    if not shutil.which("soffice"):
        check("LibreOffice installed (Debian package libreoffice-calc-nogui)", False, in_ci)
        return
    notes = os.path.join(work, "letters.not")
    with open(notes, "wb") as f:
        f.write("Data entry notes for clinicé.rec\r\n----\r\n"
                "12.05.04 09:41 Record 1  Field: GRÖSSE : café € äöü ß „zitiert“ œ Š ‰\r\n"
                "12.05.04 09:42 Record 2  Field: ÉTAT : Ñandú — 1½ °C\r\n".encode("cp1252"))
    output = os.path.join(work, "letters.csv")
    check("letters: status", 0, run(["-f", "csv", "-o", output, notes]).returncode)
    book_dir = os.path.join(work, "book")
    done = subprocess.run(soffice(work) + ["--infilter=CSV:44,34,76,1,1/2/2/2/3/2/4/2/5/2", "--convert-to", "xlsx",
                           "--outdir", book_dir, output], capture_output=True, timeout=300)
    check("letters: LibreOffice's exit code", 0, done.returncode)
    if done.returncode != 0:
        return
    sheet = openpyxl.load_workbook(os.path.join(book_dir, "letters.xlsx")).active
    shown = [[cell.value for cell in row] for row in sheet.iter_rows()]
    check("letters: every cell in LibreOffice", [
        ["recfile", "time", "record", "field", "note"],
        ["clinicé.rec", "12.05.04 09:41", "1", "GRÖSSE", "café € äöü ß „zitiert“ œ Š ‰"],
        ["clinicé.rec", "12.05.04 09:42", "2", "ÉTAT", "Ñandú — 1½ °C"]], shown)


R_READERS = {
    "csv": 'read.csv(path, colClasses = "character", na.strings = character(0), encoding = "UTF-8")',
    "xlsx": 'readxl::read_excel(path, guess_max = 1048576, trim_ws = FALSE)',
    "dta": "haven::read_dta(path)",
    "sav": "haven::read_sav(path)",
}


def check_r_merge(name, notes, hand):
    """R's merge and dplyr's join on the record column with a numeric data
    column, where R with haven, readxl and dplyr is installed (not in CI: it is large); the
    notes read with the README's recipes."""
    if not hand.get("merge") or fmt == "csv" or not shutil.which("Rscript"):
        return
    work = tempfile.mkdtemp(prefix="quentra R ")
    try:
        output = os.path.join(work, f"out.{fmt}")
        run(["-f", fmt, "-o", output, notes])
        # Doubles, as R holds an ID beyond 2^31 - 1.
        numbers = ", ".join(f"{int(r[2])}" for r in hand["rows"])
        script = (f'if (!requireNamespace("haven", quietly = TRUE) || !requireNamespace("readxl", quietly = TRUE) '
                  f'|| !requireNamespace("dplyr", quietly = TRUE)) '
                  f'quit(status = 77)\npath <- "{output}"\nnotes <- {R_READERS[fmt]}\n'
                  f'data <- data.frame(record = c({numbers}))\ncat(nrow(merge(notes, data, by = "record")), "")\n'
                  f'cat(nrow(dplyr::inner_join(notes, data, by = "record")))\n')
        result = subprocess.run(["Rscript", "-e", script], capture_output=True)
        if result.returncode != 77:
            check(f"{name}: R merge and dplyr join with a numeric data column",
                  f"{len(hand['rows'])} {len(hand['rows'])}", result.stdout.decode())
    finally:
        shutil.rmtree(work)


if not rows_mode:
    for file in sorted(os.listdir(fixtures)):
        if file.endswith(".not"):
            check_format(file, os.path.join(fixtures, file), "cp1252", [], HAND_TABLES.get(file))
            if file in HAND_TABLES:
                check_pandas(file, os.path.join(fixtures, file), HAND_TABLES[file])
    cases_work = tempfile.mkdtemp(prefix="quentra cases ")
    try:
        for case_name, notes, hand in converter_cases(cases_work):
            check_format(case_name, notes, "cp1252", [], hand)
            check_pandas(case_name, notes, hand)
            check_r_merge(case_name, notes, hand)
        if fmt == "xlsx":
            check_xlsx_escape(cases_work)
        if fmt == "csv":
            check_csv_in_spreadsheet(cases_work)
        if fmt == "sav":
            # Just over ReadStat's bound, and (with QUENTRA_SLOW_TESTS=1:
            # PSPP takes some seven minutes and 2 GB for it) the longest
            # note sav holds, 9,999 continuation columns of 9,324 bytes.
            check_wide_sav(cases_work, 16_000_000)
            if os.environ.get("QUENTRA_SLOW_TESTS") == "1":
                check_wide_sav(cases_work, 93_000_000)
    finally:
        shutil.rmtree(cases_work)
    # Another code page: the same bytes read as Windows-1250.
    check_format("awkward.not in cp1250", os.path.join(fixtures, "awkward.not"), "cp1250", ["--encoding", "cp1250"])
    # Without --encoding, the code page Windows gives the user's language.
    for locale, encoding, page in [("cs_CZ.UTF-8", "cp1250", "Windows-1250"), ("ru_RU", "cp1251", "Windows-1251"),
                                   ("el_GR.UTF-8", "cp1253", "Windows-1253"), ("de_DE.UTF-8", "cp1252", None)]:
        check_format(f"awkward.not in {locale}", os.path.join(fixtures, "awkward.not"), encoding, [],
                     locale=locale, default_page=page)

for failure in failures:
    print(failure)
print(f"{fmt}: {checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
