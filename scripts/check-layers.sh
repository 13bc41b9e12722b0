#!/usr/bin/env bash
# Fails when a source includes a layer above its own. The layers, from the
# bottom: driver, core, grid, app; cli stands on core beside grid.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
    [driver]="driver"
    [core]="driver core"
    [grid]="driver core grid"
    [app]="driver core grid app"
    [cli]="driver core cli"
)
status=0
for layer in "${!allowed[@]}"; do
    while IFS= read -r line; do
        file=${line%%:*}
        target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
        [[ " ${allowed[$layer]} " == *" $target "* ]] && continue
        echo "$file includes $target/, a layer above $layer/: ${line#*:}"
        status=1
    done < <(grep -rHE '^\s*#\s*include "(driver|core|grid|app|cli)/' "$layer" --include='*.h' --include='*.cpp' || true)
done
exit "$status"
