#!/usr/bin/env bash
# Builds Лемрис and starts it against the emulated device (libkdrv10.so next to the executable).
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/setup.sh"
exec "${BUILD_DIR:-$top/build}/lemris" "$@"
