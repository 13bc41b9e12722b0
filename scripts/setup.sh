#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs what the build needs from
# Debian's packages, then configures and builds in $BUILD_DIR (default build/).
# Extra CMake arguments may be passed in $CMAKE_ARGS.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$top/build}"

packages=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5 qttranslations5-l10n
    fonts-dejavu-core python3
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
    if [[ $(id -u) -eq 0 ]]; then
        echo "Installing: ${missing[*]}"
        bash -c "$cmd"
    else
        echo "These Debian packages are missing: ${missing[*]}"
        echo "Install them as root, then run this again:"
        echo "  sudo bash -c '$cmd'"
        exit 1
    fi
fi

generator=()
[[ -f "$BUILD_DIR/CMakeCache.txt" ]] || generator=(-G Ninja)
# shellcheck disable=SC2086
cmake -S "$top" -B "$BUILD_DIR" "${generator[@]}" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
