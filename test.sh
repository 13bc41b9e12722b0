#!/usr/bin/env bash
# Builds Лемрис with its tests and runs them all (offscreen).
# SANITIZE=1 builds in build-asan/ with AddressSanitizer and UBSan instead.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
if [[ "${SANITIZE:-0}" == 1 ]]; then
    export BUILD_DIR="${BUILD_DIR:-$top/build-asan}"
    export CMAKE_ARGS="${CMAKE_ARGS:-} -DLEMRIS_SANITIZE=ON -DLEMRIS_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi
"$top/scripts/setup.sh"
cd "${BUILD_DIR:-$top/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
