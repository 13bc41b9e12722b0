#!/usr/bin/env python3
"""The benchmark's price list as an .xlsx workbook, and Python's openpyxl
reading it, for the figures beside the program's own read.

Usage: pricelist_xlsx.py write IN.csv OUT.xlsx | read IN.xlsx
`write` stores the barcode as a number and the price as a number, as an
accounting system's export does; `read` prints "read <wall seconds> <rows>
<peak RSS KiB>" for openpyxl's read-only mode going through every cell.
"""
import csv
import resource
import sys
import time

import openpyxl


def write(source, target):
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Прайс")
    with open(source, encoding="utf-8", newline="") as f:
        rows = csv.reader(f, delimiter=";")
        sheet.append(next(rows))
        for barcode, name, price in rows:
            sheet.append([int(barcode), name, float(price.replace(",", "."))])
    book.save(target)


def read(path):
    start = time.perf_counter()
    book = openpyxl.load_workbook(path, read_only=True, data_only=True)
    rows = 0
    for sheet in book.worksheets:
        for row in sheet.iter_rows(values_only=True):
            rows += 1
    wall = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("read %.3f %d %d" % (wall, rows, peak), flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        sys.exit(__doc__)
