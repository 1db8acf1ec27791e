#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Exits 0 when two workbooks hold the same cells, as openpyxl reads them:
# what the real-display tests use to compare a window's workbook with
# quentra-convert -f xlsx's. Usage: same_workbook_cells.py EXPECTED ACTUAL
import sys

import openpyxl


def cells(path):
    book = openpyxl.load_workbook(path, read_only=True)
    return [list(row) for sheet in book.worksheets for row in sheet.iter_rows(values_only=True)]


sys.exit(0 if cells(sys.argv[1]) == cells(sys.argv[2]) else 1)
