#!/usr/bin/env bash
# lemris-cli against the emulator: a 5.0 device of RECORDS goods (default
# 10,000) that differs from the file in CHANGED records (default 100). Times
# `sync` (one read of the goods, then only the records that differ), a second
# `sync` of the device now up to date (one read, no write), and `write` of the
# whole file. Each figure is the best of RUNS (default 3) fresh processes.
#
# Environment: BUILD_DIR (default build/), RECORDS, CHANGED, RUNS, DELAY_MS (the
# emulator's pause per exchange, default 0: the program's own cost only).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(dirname "$here")"
build="${BUILD_DIR:-$top/build}"
records="${RECORDS:-10000}"
changed="${CHANGED:-100}"
runs="${RUNS:-3}"
delay="${DELAY_MS:-0}"

if ! log="$(cmake --build "$build" --target kdrv10 lemris-cli 2>&1)"; then
    echo "$log" >&2
    exit 1
fi
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

python3 "$here/gen_goods_csv.py" "$data/base.csv" "$records"
# The same file with the price of the first CHANGED goods one unit higher.
python3 - "$data/base.csv" "$data/new.csv" "$changed" <<'PY'
import csv, sys
src, dst, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(src, encoding="cp1251", newline="") as f:
    rows = list(csv.reader(f, delimiter=";"))
price = rows[1].index("Цена")
for row in rows[2:2 + n]:
    p = row[price]
    whole, dot, rest = p.partition(".")
    row[price] = str(int(whole) + 1) + dot + rest
with open(dst, "w", encoding="cp1251", newline="") as f:
    csv.writer(f, delimiter=";", quoting=csv.QUOTE_ALL, lineterminator="\r\n").writerows(rows)
PY

settings="{\"dataFile\":\"$data/device.json\",\"delayMs\":$delay,\"goodsCapacity\":$records}"
cli() {
    env -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$data" "$build/lemris-cli" "$@" --tables goods --quiet \
        --quantity "$records" --driver-settings "$settings"
}
ms() { local start end; start=$(date +%s%N); "$@" >"$data/out.txt" 2>"$data/err.txt"; end=$(date +%s%N); echo $(((end - start) / 1000000)); }
best() { sort -n | head -1; }
written() { sed -n 's/.*"written":\([0-9]*\).*/\1/p' "$data/out.txt"; }

sync_ms=(); again_ms=(); write_ms=()
for ((r = 0; r < runs; ++r)); do
    cli write --in "$data/base.csv" >/dev/null
    sync_ms+=("$(ms cli sync --in "$data/new.csv" --result-json)")
    sync_written="$(written)"
    again_ms+=("$(ms cli sync --in "$data/new.csv" --result-json)")
    again_written="$(written)"
    cli write --in "$data/base.csv" >/dev/null
    write_ms+=("$(ms cli write --in "$data/new.csv" --result-json)")
    write_written="$(written)"
done

echo "== lemris-cli, 5.0 goods: $records records, $changed differ (delayMs $delay, best of $runs) =="
printf '%-28s %9s %9s\n' command ms written
printf '%-28s %9s %9s\n' "sync" "$(printf '%s\n' "${sync_ms[@]}" | best)" "$sync_written"
printf '%-28s %9s %9s\n' "sync, already up to date" "$(printf '%s\n' "${again_ms[@]}" | best)" "${again_written:-0}"
printf '%-28s %9s %9s\n' "write of the whole file" "$(printf '%s\n' "${write_ms[@]}" | best)" "$write_written"
