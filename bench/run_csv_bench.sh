#!/usr/bin/env bash
# Compares the CSV layer (readCsvFile, writeCsvFile) with Python's csv module on a
# generated goods file of 1,000,000 rows and prints the figures side by side.
#
# Environment: BUILD_DIR (default build/), DATA_DIR (default bench/data/, git-ignored),
# ROWS (default 1000000), RUNS (default 3; the best time of the runs is shown).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(dirname "$here")"
build="${BUILD_DIR:-$top/build}"
data="${DATA_DIR:-$here/data}"
rows="${ROWS:-1000000}"
runs="${RUNS:-3}"

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! log="$(cmake --build "$build" --target bench_csv 2>&1)"; then
    echo "$log" >&2
    exit 1
fi
bench="$build/bench/bench_csv"

mkdir -p "$data"
input="$data/goods_$rows.csv"
if [[ ! -f "$input" ]]; then
    echo "generating $input ..."
    python3 "$here/gen_goods_csv.py" "$input" "$rows"
fi
ours_out="$data/written_cpp.csv"
python_out="$data/written_python.csv"

# Each line: "<op> <wall> <cpu> <rows> <peak KiB>"; keep the best wall and CPU
# time and the largest peak of the runs.
declare -A wall cpu peak count
record() { # key line
    local key=$1 op w c n p
    read -r op w c n p <<<"$2"
    if [[ -z "${wall[$key]:-}" ]] || awk "BEGIN{exit !($w < ${wall[$key]})}"; then wall[$key]=$w; fi
    if [[ -z "${cpu[$key]:-}" ]] || awk "BEGIN{exit !($c < ${cpu[$key]})}"; then cpu[$key]=$c; fi
    if [[ -z "${peak[$key]:-}" ]] || ((p > ${peak[$key]})); then peak[$key]=$p; fi
    count[$key]=$n
}
for ((i = 1; i <= runs; ++i)); do
    record cpp_read "$("$bench" read "$input")"
    record cpp_reread "$("$bench" reread "$input")"
    record py_read "$(python3 "$here/csv_python.py" read "$input")"
    record cpp_write "$("$bench" write "$input" "$ours_out")"
    record py_write "$(python3 "$here/csv_python.py" write "$input" "$python_out")"
done
# For scale: fresh memory alone, as much as our read keeps (its peak less the
# process's own start), in blocks of the sizes the read allocates.
baseline_kib=$("$bench" fresh 0 | cut -d' ' -f5)
record cpp_fresh "$("$bench" fresh $(((peak[cpp_read] - baseline_kib) / 1024)))"

if cmp -s "$input" "$ours_out"; then same="yes"; else same="NO"; fi
rm -f "$ours_out" "$python_out"

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
mib() { awk "BEGIN{printf \"%.0f\", $1 / 1024}"; }
size=$(stat -c %s "$input")
echo "file: $input, $(mib $((size / 1024))) MiB, ${count[cpp_read]} rows (Python: ${count[py_read]}); best of $runs runs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-26s %12s %12s %14s\n' "" "C++ (ours)" "Python csv" "Python / ours"
printf '%-26s %12s %12s %14s\n' "read, wall s" "${wall[cpp_read]}" "${wall[py_read]}" "$(ratio "${wall[py_read]}" "${wall[cpp_read]}")"
printf '%-26s %12s %12s %14s\n' "read, CPU s" "${cpu[cpp_read]}" "${cpu[py_read]}" "$(ratio "${cpu[py_read]}" "${cpu[cpp_read]}")"
printf '%-26s %12s %12s %14s\n' "read, MB/s (wall)" "$(awk "BEGIN{printf \"%.0f\", $size / 1e6 / ${wall[cpp_read]}}")" \
    "$(awk "BEGIN{printf \"%.0f\", $size / 1e6 / ${wall[py_read]}}")" ""
printf '%-26s %12s %12s %14s\n' "read, peak RSS MiB" "$(mib "${peak[cpp_read]}")" "$(mib "${peak[py_read]}")" \
    "$(ratio "${peak[py_read]}" "${peak[cpp_read]}")"
printf '%-26s %12s %12s %14s\n' "read again, wall s" "${wall[cpp_reread]}" "-" ""
printf '%-26s %12s %12s %14s\n' "read again, CPU s" "${cpu[cpp_reread]}" "-" ""
printf '%-26s %12s %12s %14s\n' "fresh memory alone, CPU s" "${cpu[cpp_fresh]}" "-" ""
printf '%-26s %12s %12s %14s\n' "write, wall s" "${wall[cpp_write]}" "${wall[py_write]}" "$(ratio "${wall[py_write]}" "${wall[cpp_write]}")"
printf '%-26s %12s %12s %14s\n' "write, CPU s" "${cpu[cpp_write]}" "${cpu[py_write]}" "$(ratio "${cpu[py_write]}" "${cpu[cpp_write]}")"
echo "written file identical to the input: $same"
echo "read again: a second read in the same process after the first one's rows are freed, so the"
echo "  memory is already mapped: the parsing cost without the cost of fresh pages"
echo "fresh memory alone: allocating and touching as much memory as the read keeps, in blocks of"
echo "  the same sizes, with no parsing: the floor of any read that returns these rows"
