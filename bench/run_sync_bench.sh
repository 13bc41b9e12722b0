#!/usr/bin/env bash
# lemris-cli sync against write on a platform 5.0 device of 10,000 goods whose
# table file differs from the device in 100 goods prices: each command is a
# fresh lemris-cli process on a fresh copy of the device's data file. Also
# times a sync of a device already up to date and a plain read.
#
# Environment: BUILD_DIR (default build/), DATA_DIR (default bench/data/,
# git-ignored), RECORDS (default 10000), CHANGES (default 100), DELAYS
# (emulator delayMs per exchange, default "0 1"), RUNS (default 3; the best
# time of the runs is shown).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(dirname "$here")"
build="${BUILD_DIR:-$top/build}"
data="${DATA_DIR:-$here/data}"
records="${RECORDS:-10000}"
changes="${CHANGES:-100}"
delays="${DELAYS:-0 1}"
runs="${RUNS:-3}"

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! log="$(cmake --build "$build" --target kdrv10 lemris-cli bench_goods50read 2>&1)"; then
    echo "$log" >&2
    exit 1
fi
cli="$build/lemris-cli"
emulator="$(dirname "$(find "$build" -name 'libkdrv10.so' -print -quit)")"
mkdir -p "$data"
base="$data/sync_$records.json"
work="$data/sync_work.json"
[[ -f "$base" ]] || "$build/bench/bench_goods50read" "$emulator" "$base" gen "$records" >/dev/null

settings() {
    printf '{"platform":"5.0","serialNumber":"0072000000010000","goodsCapacity":%s,"delayMs":%s,"dataFile":"%s"}' \
        "$records" "$1" "$work"
}
# Runs lemris-cli quietly and prints its wall time in ms; stdout goes to $out.
out="$data/sync_out.txt"
timed() {
    local start end
    start=$(date +%s%N)
    if ! "$cli" "$@" --quiet --quantity "$records" >"$out" 2>"$data/sync_err.txt"; then
        echo "lemris-cli $1 failed:" >&2
        cat "$data/sync_err.txt" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
written() { local n; n="$(sed -n 's/.*"table":"goods"[^}]*"written":\([0-9]*\).*/\1/p' "$out")"; echo "${n:-0}"; }
best() { sort -n | head -1; }

cp "$base" "$work"
timed read --out "$data/sync_base.csv" --driver-settings "$(settings 0)" >/dev/null
python3 "$here/raise_prices.py" "$data/sync_base.csv" "$data/sync_changed.csv" "$changes"

# The sync leaves the device holding what the file holds.
cp "$base" "$work"
timed sync --in "$data/sync_changed.csv" --driver-settings "$(settings 0)" >/dev/null
timed read --out "$data/sync_after_sync.csv" --driver-settings "$(settings 0)" >/dev/null
cmp -s "$data/sync_after_sync.csv" "$data/sync_changed.csv" ||
    { echo "the device does not hold the file after sync" >&2; exit 1; }

echo "== $records goods, $changes changed: lemris-cli write against sync (ms, best of $runs) =="
printf '%-8s %9s %9s %9s %9s %13s\n' delayMs read write sync ratio up_to_date
for delay in $delays; do
    r=(); w=(); s=(); u=()
    for ((i = 0; i < runs; ++i)); do
        cp "$base" "$work"
        r+=("$(timed read --out "$data/sync_read.csv" --driver-settings "$(settings "$delay")")")
        cp "$base" "$work"
        w+=("$(timed write --in "$data/sync_changed.csv" --driver-settings "$(settings "$delay")")")
        cp "$base" "$work"
        s+=("$(timed sync --in "$data/sync_changed.csv" --result-json --driver-settings "$(settings "$delay")")")
        [[ "$(written)" == "$changes" ]] || { echo "sync wrote $(written) goods, expected $changes" >&2; exit 1; }
        u+=("$(timed sync --in "$data/sync_changed.csv" --result-json --driver-settings "$(settings "$delay")")")
        [[ "$(written)" == 0 ]] || { echo "a second sync wrote $(written) goods" >&2; exit 1; }
    done
    rb="$(printf '%s\n' "${r[@]}" | best)"; wb="$(printf '%s\n' "${w[@]}" | best)"
    sb="$(printf '%s\n' "${s[@]}" | best)"; ub="$(printf '%s\n' "${u[@]}" | best)"
    printf '%-8s %9s %9s %9s %9s %13s\n' "$delay" "$rb" "$wb" "$sb" \
        "$(awk -v w="$wb" -v s="$sb" 'BEGIN { printf "%.2f", w / (s > 0 ? s : 1) }')" "$ub"
done
echo "(read: lemris-cli read of every table; write: write --in of the changed file; sync: sync --in"
echo " of it on a fresh device, $changes goods written; up_to_date: the same sync once more, nothing"
echo " written; ratio: write / sync; every figure a whole process, start and connection included)"
