#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads every output format back with readers that are not ours and checks
each cell against the tab-delimited output's cell, decoded from the notes
file's code page.

Usage: formats_readback.py QUENTRA_CONVERT FIXTURES_FOLDER FORMAT
FORMAT is csv, xlsx, dta or sav. Exits 77 (skipped) when this build cannot
write the format or the reader is missing, except under CI=true, where
everything must be there.
"""
import codecs
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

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

UNHOLDABLE = {
    "csv": re.compile("\x00"),
    "dta": re.compile("\x00"),
    "sav": re.compile("\x00"),
    "xlsx": re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f]"),
}


def expected_table(tsv_bytes, encoding):
    """Rows of five cells: a row is cut at its first four TABs."""
    assert tsv_bytes.endswith(b"\r\n")
    rows = []
    for line in tsv_bytes[:-2].split(b"\r\n"):
        cells = line.split(b"\t", 4)
        cells += [b""] * (5 - len(cells))
        rows.append([UNHOLDABLE[fmt].sub("\ufffd", c.decode(encoding, "same_value")) for c in cells])
    return rows


def replaced_count(tsv_bytes, encoding):
    return len(UNHOLDABLE[fmt].findall(tsv_bytes.decode(encoding, "same_value")))


def run(args, stdin=None):
    return subprocess.run([convert] + args, input=stdin, capture_output=True)


if run(["-f", fmt, "-o", os.devnull, os.devnull]).stderr.find(b"this build cannot write") >= 0:
    skip(f"this build of quentra-convert cannot write {fmt}")

if fmt in ("dta", "sav") and not (shutil.which("readstat") and shutil.which("extract_metadata")):
    skip("the readstat command is not installed (Debian package readstat)")
if fmt == "xlsx":
    try:
        import openpyxl
    except ImportError:
        skip("openpyxl is not installed (Debian package python3-openpyxl)")


def read_back(path):
    """The rows as the other program reads them, header first."""
    if fmt == "csv":
        with open(path, newline="", encoding="utf-8") as f:
            return [row for row in csv.reader(f)]
    if fmt == "xlsx":
        book = openpyxl.load_workbook(path)
        sheet = book.active
        rows = []
        for row in sheet.iter_rows():
            for cell in row:
                # Text cells only: never a number, date, formula or bool.
                check(f"{path}: cell {cell.coordinate} is text", "s", cell.data_type if cell.value is not None else "s")
            rows.append(["" if cell.value is None else cell.value for cell in row])
        check(f"{path}: header frozen", "A2", sheet.freeze_panes)
        return rows
    listing = subprocess.run(["readstat", path, "-"], capture_output=True, check=True).stdout
    rows = [row for row in csv.reader(io.StringIO(listing.decode("utf-8"), newline=""))]
    # ReadStat's reader drops the trailing blanks of fixed-width strings.
    return rows[:1] + [[c.rstrip(" ") for c in row] for row in rows[1:]]


def check_format(name, notes, encoding, extra_args):
    global checks
    work = tempfile.mkdtemp(prefix="quentra formats ")
    try:
        tsv = run(["-o", os.path.join(work, "out.txt")] + extra_args + [notes])
        check(f"{name}: tsv status", 0, tsv.returncode)
        with open(os.path.join(work, "out.txt"), "rb") as f:
            tsv_bytes = f.read()
        expected = expected_table(tsv_bytes, encoding)
        output = os.path.join(work, f"out.{fmt}")
        result = run(["-f", fmt, "-o", output] + extra_args + [notes])
        check(f"{name}: status", 0, result.returncode)
        check(f"{name}: summary as for tsv", tsv.stdout, result.stdout)
        replaced = replaced_count(tsv_bytes, encoding)
        report = b"" if replaced == 0 else (
            f"quentra-convert: {output}: {replaced} character{'s' if replaced != 1 else ''} that {fmt} "
            f"cannot hold ({'NUL and control characters' if fmt == 'xlsx' else 'NUL'}) written as U+FFFD\n"
        ).encode()
        check(f"{name}: replacement report", report, result.stderr)
        actual = read_back(output)
        header, rows = expected[0], expected[1:]
        if fmt in ("dta", "sav"):
            # Compared without trailing blanks, as read back: SPSS pads its
            # strings with blanks, so a sav file cannot keep them; the dta
            # file keeps them, which the raw check below shows.
            rows = [[c.rstrip(" ") for c in row] for row in rows]
            names = actual[0]
            check(f"{name}: variable count", 5, len(names))
            for n in names:
                check(f"{name}: valid variable name {n}", True, re.fullmatch(r"[A-Za-z][A-Za-z0-9_]{0,31}", n) is not None)
            meta_path = os.path.join(work, "meta.json")
            subprocess.run(["extract_metadata", output, meta_path], capture_output=True, check=True)
            with open(meta_path, encoding="utf-8") as f:
                meta = json.load(f)
            check(f"{name}: variable labels", header, [v.get("label", "") for v in meta["variables"]])
            check(f"{name}: every variable a string", ["STRING"] * 5, [v["type"] for v in meta["variables"]])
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
                check(f"{name}: csv bytes", buffer.getvalue().encode("utf-8"), f.read())
        # The same from standard input to standard output.
        with open(notes, "rb") as f:
            piped = run(["-f", fmt, "-o", "-"] + extra_args + ["-"], stdin=f.read())
        check(f"{name}: piped status", 0, piped.returncode)
        if fmt == "csv":
            with open(output, "rb") as f:
                check(f"{name}: piped output", f.read(), piped.stdout)
        else:
            # Workbooks, Stata and SPSS files carry the time they were written.
            piped_path = os.path.join(work, f"piped.{fmt}")
            with open(piped_path, "wb") as f:
                f.write(piped.stdout)
            check(f"{name}: piped output read back", actual, read_back(piped_path))
        check(f"{name}: piped summary on stderr", True, piped.stderr.startswith(tsv.stdout))
    finally:
        shutil.rmtree(work)


for file in sorted(os.listdir(fixtures)):
    if file.endswith(".not"):
        check_format(file, os.path.join(fixtures, file), "cp1252", [])
# Another code page: the same bytes read as Windows-1250.
check_format("awkward.not in cp1250", os.path.join(fixtures, "awkward.not"), "cp1250", ["--encoding", "cp1250"])

for failure in failures:
    print(failure)
print(f"{fmt}: {checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
