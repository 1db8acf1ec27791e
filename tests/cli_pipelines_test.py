#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quentra-convert in a pipeline: the JSON summary (--summary=json) parsed
and checked field by field against values written here by hand, and every
object against docs/summary.schema.json; the outputs of --output-dir and
the one table that -o writes from several notes files, read back in every
format by readers that are not ours (csv, openpyxl, the readstat command).

Usage: cli_pipelines_test.py QUENTRA_CONVERT SCHEMA
Exits 77 (skipped) when a reader is missing or this build lacks a format,
except under CI=true, where everything must be there.
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

convert, schema_path = os.path.abspath(sys.argv[1]), sys.argv[2]
in_ci = os.environ.get("CI") == "true"
failures = []
checks = 0


def check(name, expected, actual):
    global checks
    checks += 1
    if expected != actual:
        failures.append(f"FAILED: {name}\n  expected: {expected!r:.600}\n  actual:   {actual!r:.600}")


def skip(why):
    if in_ci:
        print(f"FAILED: {why} (CI must have every format and reader)")
        sys.exit(1)
    print(f"SKIPPED: {why}")
    sys.exit(77)


try:
    import jsonschema
except ImportError:
    skip("jsonschema is not installed (Debian package python3-jsonschema)")
try:
    import openpyxl
except ImportError:
    skip("openpyxl is not installed (Debian package python3-openpyxl)")
if not shutil.which("readstat"):
    skip("the readstat command is not installed (Debian package readstat)")

with open(schema_path, encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)


def run(args):
    # The C locale's default code page is Windows-1252.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run([convert] + args, capture_output=True, env=env, cwd=work)


def json_lines(name, text):
    """The objects of JSON Lines output, each checked against the schema."""
    objects = []
    for number, line in enumerate(text.decode("utf-8").splitlines(), 1):
        try:
            value = json.loads(line)
        except ValueError as error:
            failures.append(f"FAILED: {name}: line {number} is not JSON ({error}): {line!r:.300}")
            continue
        problems = [e.message for e in validator.iter_errors(value)]
        check(f"{name}: line {number} against the schema", [], problems)
        objects.append(value)
    return objects


def check_object(name, expected, actual):
    """Field by field: every field expected is there with its value, and
    there is no other."""
    for key, value in expected.items():
        check(f"{name}: {key}", value, actual.get(key, "(missing)"))
    check(f"{name}: no other fields", sorted(expected), sorted(actual))


work = tempfile.mkdtemp(prefix="quentra pipelines.")

# The notes files, written here byte for byte (Windows-1252 where not ASCII).
RECORD = (
    b"Data entry notes for clinic.rec\r\n----\r\n"
    b"12.05.04 09:41 Record 17  Field: WEIGHT : estimated\r\n"
    b"12.05.04 09:50 Record 5  Field: AGE : asked twice\r\n"
    b"12.05.04 10:02 Record 17  Field: HEIGHT : not measured\r\n"
)
WARD = b"Data entry notes for ward.rec\r\n----\r\n12.05.04 11:00 Record 3  Field: AGE : unknown\r\n"
# A text key with letters beyond ASCII: "Zo\xeb" (Zoë) sorts below
# "\xc4rzt-\xfc" (Ärzt-ü) by bytes, as the summary ranges keys.
KEYS = (
    b"Data entry notes for \xdcbung.rec\r\n----\r\n"
    b"12.05.04 09:41 Record 1 (Name = Zo\xeb)  Field: WEIGHT : estimated\r\n"
    b"12.05.04 09:45 Record 2 (Name = \xc4rzt-\xfc)  Field: AGE : asked\r\n"
    b"12.05.04 09:47 Record 3 (Name = Zo\xeb)  Field: AGE : again\r\n"
)
# What every notice is about: NUL (no format but tsv holds it), 0x81
# (undefined in Windows-1252), a letter above 127, a note of 40,000
# letters (more than an xlsx cell holds).
NOTICES = (
    b"Data entry notes for n.rec\r\n----\r\n"
    b"12.05.04 09:41 Record 1  Field: A : x\x00y\r\n"
    b"12.05.04 09:42 Record 2  Field: B : caf\xe9 \x81\r\n"
    b"12.05.04 09:43 Record 3  Field: C : " + b"a" * 40000 + b"\r\n"
)
for name, data in [("record.not", RECORD), ("ward.not", WARD), ("keys.not", KEYS), ("notices.not", NOTICES)]:
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)
os.mkdir(os.path.join(work, "other"))
with open(os.path.join(work, "other", "record.not"), "wb") as f:
    f.write(WARD)

if b"this build cannot write" in run(["-f", "xlsx", "-o", os.devnull, "record.not"]).stderr + run(
    ["-f", "sav", "-o", os.devnull, "record.not"]
).stderr:
    skip("this build of quentra-convert cannot write every format")

COLUMNS = ["recfile", "time", "record", "field", "note"]
RECORD_FACTS = {
    "kind": "notes_file",
    "notes_file": "record.not",
    "status": 0,
    "converted": True,
    "data_file": "clinic.rec",
    "mode": "record",
    "notes": 3,
    "cases": 2,
    "first_note": "12.05.04 09:41",
    "last_note": "12.05.04 10:02",
    "code_page": "Windows-1252",
    "code_page_named": False,
    "notices": [],
}

# A record-mode file: numbers where the column is numeric (xlsx, dta,
# sav), texts where the format's columns are text (tsv, csv).
for fmt, ext, low, high in [
    ("tsv", "txt", "5", "17"),
    ("csv", "csv", "5", "17"),
    ("xlsx", "xlsx", 5, 17),
    ("dta", "dta", 5, 17),
    ("sav", "sav", 5, 17),
]:
    result = run(["--summary=json", "-f", fmt, "record.not"])
    check(f"record {fmt}: status", 0, result.returncode)
    check(f"record {fmt}: standard error", b"", result.stderr)
    objects = json_lines(f"record {fmt}", result.stdout)
    check(f"record {fmt}: one object", 1, len(objects))
    if objects:
        expected = dict(RECORD_FACTS, format=fmt, output=f"record.not.{ext}", lowest=low, highest=high)
        expected["columns"] = COLUMNS
        check_object(f"record {fmt}", expected, objects[0])

# The JSON goes to standard error when the output is standard output, and
# the output stays the output.
result = run(["--summary=json", "-o", "-", "record.not"])
check("to standard output: status", 0, result.returncode)
check("to standard output: the rows", True, result.stdout.startswith(b"recfile\ttime\trecord\tfield\tnote\r\n"))
objects = json_lines("to standard output", result.stderr)
check("to standard output: one object on standard error", 1, len(objects))
if objects:
    check("to standard output: output named -", "-", objects[0]["output"])

# A text key beyond ASCII, decoded from the default code page; the key
# column is text in every format.
result = run(["--summary=json", "-f", "csv", "keys.not"])
check("keys: status", 0, result.returncode)
objects = json_lines("keys", result.stdout)
if objects:
    check_object(
        "keys",
        {
            "kind": "notes_file",
            "notes_file": "keys.not",
            "output": "keys.not.csv",
            "format": "csv",
            "status": 0,
            "converted": True,
            "data_file": "\u00dcbung.rec",
            "mode": "key_field",
            "key_field": "Name",
            "notes": 3,
            "cases": 2,
            "first_note": "12.05.04 09:41",
            "last_note": "12.05.04 09:47",
            "lowest": "Zo\u00eb",
            "highest": "\u00c4rzt-\u00fc",
            "code_page": "Windows-1252",
            "code_page_named": False,
            "columns": ["recfile", "time", "Name", "field", "note"],
            # Ü in three rows' data file, ë twice, Ä and ü once.
            "notices": [
                {
                    "kind": "default_code_page",
                    "count": 7,
                    "example": "\u00dcbung.rec",
                    "text": "bytes above 127 read in code page Windows-1252, the default here (-e names another)",
                }
            ],
        },
        objects[0],
    )
# The same bytes in a code page named: another reading of them.
result = run(["--summary=json", "-e", "cp1251", "keys.not"])
objects = json_lines("keys cp1251", result.stdout)
if objects:
    check("keys cp1251: data file", "\u042cbung.rec", objects[0]["data_file"])
    check("keys cp1251: code page", "cp1251", objects[0]["code_page"])
    check("keys cp1251: named", True, objects[0]["code_page_named"])

# Each notice with its count and an example; the undefined byte as the
# character of its number, escaped (\u0081), never dropped.
NUL_TEXT = "1 character that {} cannot hold ({}) written as U+FFFD"
UNDEFINED_TEXT = (
    "1 byte that Windows-1252 does not define written as the character of the same number (0x81 as U+0081)"
)
DEFAULT_TEXT = "bytes above 127 read in code page Windows-1252, the default here (-e names another)"
for fmt, unholdable, continued in [("csv", "NUL", False), ("xlsx", "NUL and control characters", True)]:
    result = run(["--summary=json", "-f", fmt, "notices.not"])
    check(f"notices {fmt}: status", 0, result.returncode)
    check(f"notices {fmt}: escaped, not raw", True, b"caf\xc3\xa9 \\u0081" in result.stdout)
    objects = json_lines(f"notices {fmt}", result.stdout)
    if not objects:
        continue
    expected = [
        {"kind": "replaced_characters", "count": 1, "example": "x\ufffdy", "text": NUL_TEXT.format(fmt, unholdable)},
        {"kind": "undefined_bytes", "count": 1, "example": "caf\u00e9 \u0081", "text": UNDEFINED_TEXT},
    ]
    if continued:
        expected.append(
            {
                "kind": "continued_notes",
                "count": 1,
                "example": "a" * 64,
                "row": 3,
                "text": "1 note longer than one cell continued in further note columns",
            }
        )
    expected.append({"kind": "default_code_page", "count": 2, "example": "caf\u00e9 \u0081", "text": DEFAULT_TEXT})
    check(f"notices {fmt}: notices", expected, objects[0]["notices"])
    check(
        f"notices {fmt}: columns",
        COLUMNS + (["n0001"] if continued else []),
        objects[0]["columns"],
    )
    check(f"notices {fmt}: lowest", 1 if fmt == "xlsx" else "1", objects[0]["lowest"])

# A failed file, and a stopped one: an object each with the failure and its
# status; standard error keeps its one line each, as the JSON is not there.
with open(os.path.join(work, "empty.not"), "wb") as f:
    f.write(b"Data entry notes for e.rec\r\n----\r\n")
result = run(["--summary=json", "missing.not", "empty.not", "record.not"])
check("failures: status", 1, result.returncode)
objects = json_lines("failures", result.stdout)
check("failures: one object each", 3, len(objects))
if len(objects) == 3:
    check_object(
        "failures: missing",
        {
            "kind": "notes_file",
            "notes_file": "missing.not",
            "output": "missing.not.txt",
            "format": "tsv",
            "status": 1,
            "converted": False,
            "failure": "Datei nicht gefunden.",
            "failure_file": "missing.not",
        },
        objects[0],
    )
    check("failures: stopped", "there are no entries in the notes file! Conversion stopped.", objects[1].get("failure"))
    check("failures: the next converted", True, objects[2]["converted"])
check("failures: lines on standard error", 2, len(result.stderr.splitlines()))
# With the JSON on standard error, nothing else is there.
result = run(["--summary=json", "-o", "-", "missing.not"])
check("failure to standard output: status", 1, result.returncode)
check("failure to standard output: only JSON on standard error", 1, len(json_lines("stderr", result.stderr)))


# A file name that is not UTF-8: each such byte as the character of its
# number, escaped; the object still valid JSON.
if os.name == "posix":
    with open(os.path.join(os.fsencode(work), b"caf\xff\x1b.not"), "wb") as f:
        f.write(RECORD)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    result = subprocess.run([convert, "--summary=json", b"caf\xff\x1b.not"], capture_output=True, env=env, cwd=work)
    check("name not UTF-8: status", 0, result.returncode)
    check("name not UTF-8: escaped", True, b'"notes_file":"caf\\u00ff\\u001b.not"' in result.stdout)
    objects = json_lines("name not UTF-8", result.stdout)
    if objects:
        check("name not UTF-8: read back", "caf\u00ff\u001b.not", objects[0]["notes_file"])


def read_rows(path, fmt):
    """The rows of an output as a reader that is not ours reads them,
    header first, every cell as text."""
    if fmt == "tsv":
        with open(path, "rb") as f:
            data = f.read()
        check(f"{path}: ends in CR LF", True, data.endswith(b"\r\n"))
        return [line.decode("cp1252").split("\t") for line in data[:-2].split(b"\r\n")]
    if fmt == "csv":
        with open(path, "rb") as f:
            data = f.read()
        # A UTF-8 byte-order mark, then the cells.
        check(f"{path}: begins with a byte-order mark", b"\xef\xbb\xbf", data[:3])
        return list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline="")))
    if fmt == "xlsx":
        sheet = openpyxl.load_workbook(path).active
        return [["" if c.value is None else str(c.value) for c in row] for row in sheet.iter_rows()]
    listing = subprocess.run(["readstat", path, "-"], capture_output=True, check=True).stdout
    rows = list(csv.reader(io.StringIO(listing.decode("utf-8"), newline="")))
    # SPSS numbers are doubles, which readstat lists with six decimals.
    return rows[:1] + [r[:2] + [re.sub(r"^(-?[0-9]+)\.0+$", r"\1", r[2])] + r[3:] for r in rows[1:]]


# The rows by hand; tsv keeps the "; " after each entry line's note.
def table_rows(rows, fmt):
    return [COLUMNS] + [r[:4] + [r[4] + "; " if fmt == "tsv" else r[4]] for r in rows]


RECORD_ROWS = [
    ["clinic.rec", "12.05.04 09:41", "17", "WEIGHT", "estimated"],
    ["clinic.rec", "12.05.04 09:50", "5", "AGE", "asked twice"],
    ["clinic.rec", "12.05.04 10:02", "17", "HEIGHT", "not measured"],
]
WARD_ROWS = [["ward.rec", "12.05.04 11:00", "3", "AGE", "unknown"]]
FORMATS = [("tsv", "txt"), ("csv", "csv"), ("xlsx", "xlsx"), ("dta", "dta"), ("sav", "sav")]

# --output-dir: each output in the folder (made, its parent there) under
# the notes file's name with the format's extension appended.
for fmt, ext in FORMATS:
    folder = f"out-{fmt}"
    for beside in ("record.not", "ward.not"):
        if os.path.exists(os.path.join(work, f"{beside}.{ext}")):
            os.remove(os.path.join(work, f"{beside}.{ext}"))
    result = run(["-f", fmt, "--output-dir", folder, "record.not", "ward.not"])
    check(f"-d {fmt}: status", 0, result.returncode)
    check(f"-d {fmt}: files", sorted([f"record.not.{ext}", f"ward.not.{ext}"]), sorted(os.listdir(os.path.join(work, folder))))
    check(f"-d {fmt}: nothing beside the notes", False, os.path.exists(os.path.join(work, f"record.not.{ext}")))
    for notes, rows in [("record.not", RECORD_ROWS), ("ward.not", WARD_ROWS)]:
        path = os.path.join(work, folder, f"{notes}.{ext}")
        if os.path.exists(path):
            check(f"-d {fmt}: {notes} read back", table_rows(rows, fmt), read_rows(path, fmt))
result = run(["-d", "out-tsv/", "record.not"])
check("-d with its delimiter: status", 0, result.returncode)
check("-d with its delimiter: summary heading", False, b"converted to" in result.stdout)
result = run(["-d", "no/such/folder", "record.not"])
check("-d without its parent: status", 1, result.returncode)
check("-d without its parent: nothing made", False, os.path.exists(os.path.join(work, "no")))
# Two notes files of one name: refused before anything is written.
result = run(["--output-dir", "same", "record.not", "other/record.not"])
check("-d same names: status", 2, result.returncode)
check(
    "-d same names: message",
    b"quentra-convert: same/record.not.txt: the output of both record.not and other/record.not; nothing converted\n",
    result.stderr,
)
check("-d same names: no folder", False, os.path.exists(os.path.join(work, "same")))

# One table from several notes files, in every format, and its JSON.
for fmt, ext in FORMATS:
    output = f"table.{ext}"
    result = run(["--summary=json", "-f", fmt, "-o", output, "record.not", "ward.not"])
    check(f"table {fmt}: status", 0, result.returncode)
    check(f"table {fmt}: read back", table_rows(RECORD_ROWS + WARD_ROWS, fmt), read_rows(os.path.join(work, output), fmt))
    objects = json_lines(f"table {fmt}", result.stdout)
    check(f"table {fmt}: objects", 3, len(objects))
    if len(objects) != 3:
        continue
    numeric = fmt in ("xlsx", "dta", "sav")
    number = (lambda n: n) if numeric else str
    expected = dict(RECORD_FACTS, format=fmt, output=output, table=output, lowest=number(5), highest=number(17))
    del expected["notices"]
    check_object(f"table {fmt}: first file", expected, objects[0])
    check(f"table {fmt}: second file's range", [number(3), number(3)], [objects[1]["lowest"], objects[1]["highest"]])
    check_object(
        f"table {fmt}: the table",
        {
            "kind": "table",
            "notes_files": ["record.not", "ward.not"],
            "output": output,
            "format": fmt,
            "status": 0,
            "converted": True,
            "data_files": ["clinic.rec", "ward.rec"],
            "mode": "record",
            "notes": 4,
            "cases": 3,
            "first_note": "12.05.04 09:41",
            "last_note": "12.05.04 11:00",
            "lowest": number(3),
            "highest": number(17),
            "code_page": "Windows-1252",
            "code_page_named": False,
            "columns": COLUMNS,
            "notices": [],
        },
        objects[2],
    )

# To standard output, a table that cannot be whole writes nothing at all.
result = run(["-o", "-", "record.not", "ward.not", "missing.not"])
check("table to standard output, a file missing: status", 1, result.returncode)
check("table to standard output, a file missing: nothing written", b"", result.stdout)

# The text summary of a table: each file's, then the whole table's.
result = run(["-o", "table.txt", "record.not", "ward.not"])
check(
    "table text summary",
    "record.not: converted to table.txt\n\n EpiData .rec-file: clinic.rec\n\n 3 notes\n"
    " First note: 12.05.04 09:41\n Last note:  12.05.04 10:02\n\n 2 cases\n Records from 5 (min) to 17 (max)\n"
    "ward.not: converted to table.txt\n\n EpiData .rec-file: ward.rec\n\n 1 note\n"
    " First note: 12.05.04 11:00\n Last note:  \n\n 1 case\n Records from 3 (min) to 3 (max)\n"
    "table.txt: one table of 2 notes files\n\n EpiData .rec-file: clinic.rec, ward.rec\n\n 4 notes\n"
    " First note: 12.05.04 09:41\n Last note:  12.05.04 11:00\n\n 3 cases\n Records from 3 (min) to 17 (max)\n",
    result.stdout.decode("utf-8"),
)

# Refused or failed tables leave an existing output as it was: files of
# two modes (named, before anything is read), a file that is missing.
OLD = b"the old output\r\n"
for name, args, status, message in [
    (
        "two modes",
        ["record.not", "keys.not"],
        2,
        b"quentra-convert: the notes files record.not and keys.not identify their records differently",
    ),
    ("a file missing", ["record.not", "missing.not"], 1, b"quentra-convert: missing.not: Datei nicht gefunden.\n"),
]:
    for fmt, ext in FORMATS:
        path = os.path.join(work, f"kept.{ext}")
        with open(path, "wb") as f:
            f.write(OLD)
        result = run(["-f", fmt, "-o", f"kept.{ext}"] + args)
        check(f"{name} {fmt}: status", status, result.returncode)
        check(f"{name} {fmt}: message", True, result.stderr.startswith(message))
        with open(path, "rb") as f:
            check(f"{name} {fmt}: old output kept", OLD, f.read())
        check(f"{name} {fmt}: nothing left beside", ["kept." + ext], [n for n in os.listdir(work) if n.startswith("kept.") or n.startswith(".kept")])
        os.remove(path)

shutil.rmtree(work)
for failure in failures:
    print(failure)
print(f"{checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
