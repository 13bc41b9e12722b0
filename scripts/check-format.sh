#!/usr/bin/env bash
# Lists the C++ files of the tree that clang-format (with the repository's
# .clang-format) would change, and fails when there is one. Fix with
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || "$PWD/scripts/installpackages.sh" clang-format
files=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run 2>&1 |
    sed -nE 's/^([^:]+):[0-9]+:[0-9]+: (warning|error):.*/\1/p' | sort -u)
if [[ -n "$files" ]]; then
    echo "$files"
    echo "These files are not clang-format-clean." >&2
    exit 1
fi
