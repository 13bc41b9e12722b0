#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs what the build needs from
# Debian's packages, then configures and builds in $BUILD_DIR (default build/).
# Extra CMake arguments may be passed in $CMAKE_ARGS; $BUILD_TARGET builds one
# target instead of all.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$top/build}"

packages=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5 qttranslations5-l10n
    fonts-dejavu-core python3 libquazip1-qt5-dev
)

"$top/scripts/installpackages.sh" "${packages[@]}"

generator=()
[[ -f "$BUILD_DIR/CMakeCache.txt" ]] || generator=(-G Ninja)
# shellcheck disable=SC2086
cmake -S "$top" -B "$BUILD_DIR" "${generator[@]}" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" --parallel "$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
