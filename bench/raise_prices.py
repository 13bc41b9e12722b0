#!/usr/bin/env python3
"""Copies a saved table file with the price of N goods one unit higher.

    raise_prices.py <in.csv> <out.csv> <N>

The N goods are spread evenly over the goods section; records without a name
(empty places in the device's table) are left alone. The file is written as
the program saves it: cp1251, ";", every field quoted, CR LF.
"""
import csv
import sys

source, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(source, encoding="cp1251", newline="") as f:
    rows = list(csv.reader(f, delimiter=";"))

header = next(i for i, row in enumerate(rows) if "Цена" in row)
price = rows[header].index("Цена")
goods = []
for i in range(header + 1, len(rows)):
    if len(rows[i]) != len(rows[header]):
        break
    if rows[i][1]:
        goods.append(i)
if len(goods) < count:
    sys.exit(f"only {len(goods)} named goods in {source}")
for k in range(count):
    row = rows[goods[k * len(goods) // count]]
    whole, dot, fraction = row[price].partition(".")
    row[price] = str(int(whole or "0") + 1) + dot + fraction

with open(target, "w", encoding="cp1251", newline="") as f:
    csv.writer(f, delimiter=";", quoting=csv.QUOTE_ALL, lineterminator="\r\n").writerows(rows)
