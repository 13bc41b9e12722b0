#!/usr/bin/env bash
# The goods base figures of platform 5.0: reading from the emulator (no link
# delay, grid and progress dialog shown offscreen) against the same driver
# calls in a bare loop, for 10,000 and 1,000,000 records; and opening a CSV
# file of 1,000,000 goods rows against reading the file alone.
#
# Environment: BUILD_DIR (default build/), DATA_DIR (default bench/data/,
# git-ignored), SIZES (default "10000 1000000"), CSV_ROWS (default 1000000),
# RUNS (default 3; the best time of the runs is shown).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(dirname "$here")"
build="${BUILD_DIR:-$top/build}"
data="${DATA_DIR:-$here/data}"
sizes="${SIZES:-10000 1000000}"
csv_rows="${CSV_ROWS:-1000000}"
runs="${RUNS:-3}"
export QT_QPA_PLATFORM=offscreen

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! log="$(cmake --build "$build" --target kdrv10 bench_goods50read bench_goods50open 2>&1)"; then
    echo "$log" >&2
    exit 1
fi
read_bench="$build/bench/bench_goods50read"
open_bench="$build/bench/bench_goods50open"
emulator="$(dirname "$(find "$build" -name 'libkdrv10.so' -print -quit)")"
mkdir -p "$data"

field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
best() { sort -n | head -1; }

echo "== reading the 5.0 goods base from the emulator (delayMs 0) =="
printf '%-9s %9s %9s %9s %9s %7s %9s %9s %9s %9s %8s %10s\n' records bare_ms model_ms worker_ms gui_lag ratio open_ms \
    peak_mb open_peak model_mb held_mb first_edit
for n in $sizes; do
    file="$data/goods50_$n.json"
    [[ -f "$file" ]] || "$read_bench" "$emulator" "$file" gen "$n" >/dev/null
    bare=(); model=(); worker=(); lag=(); peak=0; openms=0; openpeak=0; barepeak=0; edit=0; held=0
    for ((r = 0; r < runs; ++r)); do
        line="$("$read_bench" "$emulator" "$file" bare "$n")"
        bare+=("$(field read_ms "$line")")
        p="$(field peak_mb "$line")"; ((p > barepeak)) && barepeak=$p
        line="$("$read_bench" "$emulator" "$file" model "$n")"
        [[ "$(field rows "$line")" == "$n" ]] || { echo "model read $(field rows "$line") rows, expected $n" >&2; exit 1; }
        model+=("$(field shown_ms "$line")")
        worker+=("$(field worker_ms "$line")")
        lag+=("$(field gui_lag_ms "$line")")
        p="$(field peak_mb "$line")"; ((p > peak)) && peak=$p
        openms="$(field open_ms "$line")"; openpeak="$(field open_peak_mb "$line")"
        edit="$(field first_edit_ms "$line")"; held="$(field held_mb "$line")"
    done
    b="$(printf '%s\n' "${bare[@]}" | best)"; m="$(printf '%s\n' "${model[@]}" | best)"
    w="$(printf '%s\n' "${worker[@]}" | best)"; l="$(printf '%s\n' "${lag[@]}" | sort -n | tail -1)"
    printf '%-9s %9s %9s %9s %9s %7s %9s %9s %9s %9s %8s %10s\n' "$n" "$b" "$m" "$w" "$l" \
        "$(awk -v m="$m" -v b="$b" 'BEGIN { printf "%.2f", m / (b > 0 ? b : 1) }')" "$openms" "$peak" "$openpeak" \
        "$((peak - barepeak))" "$held" "$edit"
done
echo "(model_ms: worker start to the GUI having applied every row and step; gui_lag: the worst"
echo " time the GUI needed after the worker was done; peak_mb: ru_maxrss of the model run, device"
echo " included; open_ms/open_peak: the emulator loading its data file, within that run;"
echo " model_mb: the model run's peak beyond the bare loop's, the model's share; held_mb: what"
echo " the rows keep resident once read (after malloc_trim), the last run's; first_edit:"
echo " ms of the first price edit after the read, the last run's)"

echo
echo "== opening a CSV file of $csv_rows goods rows =="
csv="$data/goods50_$csv_rows.csv"
[[ -f "$csv" ]] || "$open_bench" "$csv" gen "$csv_rows" >/dev/null
# The same rows as a spreadsheet saves them again: text not quoted, the
# title row padded with the empty cells of the header's width.
sheet="$data/goods50_${csv_rows}_sheet.csv"
[[ -f "$sheet" && "$sheet" -nt "$csv" ]] || sed -e 's/"//g' -e '1s/\r$/;;;;;;;;;;;;;;;;;\r/' "$csv" >"$sheet"
printf '%-9s %9s %9s %7s %9s %8s %9s %9s %9s\n' file read_ms open_ms ratio peak_mb held_mb python_ms python_mb \
    open/py
open_figures() {
    local file="$1" name="$2" line p wall kib rd op py
    local reads=() opens=() pys=() peak=0 pypeak=0 held=0
    for ((r = 0; r < runs; ++r)); do
        line="$("$open_bench" "$file" read)"
        reads+=("$(field read_ms "$line")")
        line="$("$open_bench" "$file" open)"
        opens+=("$(field open_ms "$line")")
        [[ "$(field table_rows "$line")" == "$csv_rows" ]] ||
            { echo "the open of $name took $(field table_rows "$line") rows, expected $csv_rows" >&2; exit 1; }
        held="$(field held_mb "$line")"
        p="$(field peak_mb "$line")"; ((p > peak)) && peak=$p
        # Python's csv only reading the same file: "read <wall s> <cpu s> <rows> <peak KiB>".
        read -r _ wall _ _ kib < <(python3 "$here/csv_python.py" read "$file")
        pys+=("$(awk -v w="$wall" 'BEGIN { printf "%d", w * 1000 }')")
        p=$((kib / 1024)); ((p > pypeak)) && pypeak=$p
    done
    rd="$(printf '%s\n' "${reads[@]}" | best)"; op="$(printf '%s\n' "${opens[@]}" | best)"
    py="$(printf '%s\n' "${pys[@]}" | best)"
    printf '%-9s %9s %9s %7s %9s %8s %9s %9s %9s\n' "$name" "$rd" "$op" \
        "$(awk -v o="$op" -v r="$rd" 'BEGIN { printf "%.2f", o / (r > 0 ? r : 1) }')" "$peak" "$held" "$py" "$pypeak" \
        "$(awk -v o="$op" -v p="$py" -v m="$peak" -v q="$pypeak" 'BEGIN { printf "%.2f/%.2f", o / p, m / q }')"
}
open_figures "$csv" program
open_figures "$sheet" sheet
echo "(read_ms: readCsvFile alone; open_ms: TableOperations::openTask on a worker until the GUI"
echo " applied the rows; python: bench/csv_python.py read, wall time and peak (MiB); open/py: time and"
echo " peak of the open against Python's read; each in a fresh process, best of the runs;"
echo " peak_mb: ru_maxrss of the open, the largest of the runs; program: the file as the"
echo " program saves it, sheet: the same rows as a spreadsheet saves them)"

echo
echo "== saving the $csv_rows goods rows opened =="
saves=(); pywrites=()
for ((r = 0; r < runs; ++r)); do
    line="$("$open_bench" "$csv" save "$data/goods50_saved.csv")"
    saves+=("$(field save_ms "$line")")
    # The save adds the section's closing empty line the generated file lacks.
    cmp -s -n "$(stat -c %s "$csv")" "$csv" "$data/goods50_saved.csv" || { echo "the saved file differs from the one opened" >&2; exit 1; }
    read -r _ wall _ _ _ < <(python3 "$here/csv_python.py" write "$csv" "$data/goods50_python.csv")
    pywrites+=("$(awk -v w="$wall" 'BEGIN { printf "%d", w * 1000 }')")
done
sv="$(printf '%s\n' "${saves[@]}" | best)"; pw="$(printf '%s\n' "${pywrites[@]}" | best)"
rm -f "$data/goods50_saved.csv" "$data/goods50_python.csv"
printf '%-9s %9s %9s %9s\n' rows save_ms python_ms py/save
printf '%-9s %9s %9s %9s\n' "$csv_rows" "$sv" "$pw" "$(awk -v s="$sv" -v p="$pw" 'BEGIN { printf "%.2f", p / (s > 0 ? s : 1) }')"
echo "(save_ms: TableTasks::saveTask of the opened table, file synced; python: csv.writer of the"
echo " same rows, QUOTE_ALL, cp1251; best of the runs, each in a fresh process)"
