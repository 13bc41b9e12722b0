#!/usr/bin/env python3
"""Python's csv module on the same file as bench_csv, at its fastest: the C
reader into a list with the garbage collector off, csv.writer with QUOTE_ALL.

Usage: csv_python.py read IN | write IN OUT
Prints "<op> <wall seconds> <CPU seconds> <rows> <peak RSS KiB>" for the timed
step alone: the read, or the write of the rows read before.
"""
import csv
import gc
import os
import resource
import sys
import time


def read(path):
    with open(path, encoding="cp1251", newline="") as f:
        return list(csv.reader(f, delimiter=";"))


def cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def main():
    gc.disable()
    op = sys.argv[1] if len(sys.argv) > 1 else ""
    if not ((op == "read" and len(sys.argv) == 3) or (op == "write" and len(sys.argv) == 4)):
        sys.exit("usage: csv_python.py read IN | write IN OUT")
    rows = read(sys.argv[2]) if op == "write" else None
    cpu_before = cpu()
    start = time.perf_counter()
    if op == "read":
        rows = read(sys.argv[2])
    else:
        with open(sys.argv[3], "w", encoding="cp1251", newline="") as f:
            csv.writer(f, delimiter=";", quoting=csv.QUOTE_ALL, lineterminator="\r\n").writerows(rows)
    wall = time.perf_counter() - start
    cpu_seconds = cpu() - cpu_before
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%s %.3f %.3f %d %d" % (op, wall, cpu_seconds, len(rows), peak), flush=True)
    os._exit(0)  # freeing the rows is not part of the figures


if __name__ == "__main__":
    main()
