#!/usr/bin/env bash
# A price list of LIST_ROWS rows (default 100,000) against a goods base of
# GOODS goods (default 1,000,000): the read and the preview from a CSV file
# and from an .xlsx workbook, each in a fresh process, best of RUNS (default
# 3), with Python's openpyxl reading the same workbook beside them.
#
# Environment: BUILD_DIR (default build/), DATA_DIR (default bench/data/).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(dirname "$here")"
build="${BUILD_DIR:-$top/build}"
data="${DATA_DIR:-$here/data}"
goods="${GOODS:-1000000}"
rows="${LIST_ROWS:-100000}"
runs="${RUNS:-3}"
"$top/scripts/installpackages.sh" python3-openpyxl
# Debian's package is Debian's interpreter's: a python3 earlier in PATH (a
# virtual environment, /usr/local) would not find it.
python=/usr/bin/python3
cmake --build "$build" --target bench_pricelist >/dev/null
bench="$build/bench/bench_pricelist"
mkdir -p "$data"
csv="$data/pricelist_$rows.csv"
xlsx="$data/pricelist_$rows.xlsx"
[[ -f "$csv" ]] || "$bench" gen "$csv" "$goods" "$rows"
[[ -f "$xlsx" ]] || "$python" "$here/pricelist_xlsx.py" write "$csv" "$xlsx"

field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
printf '%-6s %9s %9s %10s %9s %12s %8s\n' file list_rows read_ms preview_ms total_ms rss_added_mb peak_mb
for file in "$csv" "$xlsx"; do
    best=""
    for ((r = 0; r < runs; ++r)); do
        line="$("$bench" preview "$file" "$goods")"
        total="$(field total_ms "$line")"
        if [[ -z "$best" ]] || ((total < $(field total_ms "$best"))); then best="$line"; fi
    done
    printf '%-6s %9s %9s %10s %9s %12s %8s\n' "${file##*.}" "$(field list_rows "$best")" \
        "$(field read_ms "$best")" "$(field preview_ms "$best")" "$(field total_ms "$best")" \
        "$(field rss_added_mb "$best")" "$(field peak_mb "$best")"
done
py=""
for ((r = 0; r < runs; ++r)); do
    line="$("$python" "$here/pricelist_xlsx.py" read "$xlsx")"
    secs="$(cut -d' ' -f2 <<<"$line")"
    if [[ -z "$py" ]] || awk -v a="$secs" -v b="$(cut -d' ' -f2 <<<"$py")" 'BEGIN { exit !(a < b) }'; then py="$line"; fi
done
printf 'openpyxl (read-only) reading the .xlsx: %s s, %s rows, peak %s MB\n' \
    "$(cut -d' ' -f2 <<<"$py")" "$(cut -d' ' -f3 <<<"$py")" "$(($(cut -d' ' -f4 <<<"$py") / 1024))"
