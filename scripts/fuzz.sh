#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan in
# build-fuzz/ (the core library and the targets only), then runs each target
# for FUZZ_SECONDS (default 30) on a copy of its committed seed corpus.
#
#   scripts/fuzz.sh                   # build, then run every target
#   scripts/fuzz.sh csvchunks import50  # build, then run these targets
#   FUZZ_SECONDS=3600 scripts/fuzz.sh import25
#   FUZZ_BUILD_ONLY=1 scripts/fuzz.sh
#
# New inputs go to build-fuzz/corpus/<target>/, a crash to
# build-fuzz/artifacts/<target>-crash-*; the script then fails.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${FUZZ_BUILD_DIR:-$top/build-fuzz}"
seconds="${FUZZ_SECONDS:-30}"

"$top/scripts/installpackages.sh" clang
# The fuzzing engine comes with clang's runtime libraries, packaged apart on
# some releases.
runtime="$(clang++ -print-runtime-dir 2>/dev/null || true)"
if [[ ! -f "$runtime/libclang_rt.fuzzer-x86_64.a" ]]; then
    major="$(clang++ -dumpversion | cut -d. -f1)"
    "$top/scripts/installpackages.sh" "libclang-rt-$major-dev"
fi

export CMAKE_ARGS="${CMAKE_ARGS:-} -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLEMRIS_FUZZ=ON
    -DLEMRIS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo"
BUILD_TARGET=fuzz_all "$top/scripts/setup.sh"
[[ "${FUZZ_BUILD_ONLY:-0}" == 1 ]] && exit 0

targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(csvroundtrip csvchunks import50 import25 goods50stream emulatordata emulatorsettings clioptions fleetfile
        pricelist)
fi
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$BUILD_DIR/artifacts"
for t in "${targets[@]}"; do
    corpus="$BUILD_DIR/corpus/$t"
    mkdir -p "$corpus"
    echo "== fuzz_$t for ${seconds}s"
    # A target's words, when it has them (fuzz/<target>.dict).
    dict=()
    [[ -f "$top/fuzz/$t.dict" ]] && dict=(-dict="$top/fuzz/$t.dict")
    # The first directory takes new inputs; the committed seeds stay as they are.
    "$BUILD_DIR/fuzz/fuzz_$t" "$corpus" "$top/fuzz/corpus/$t" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=1 -malloc_limit_mb=1024 -rss_limit_mb=2048 \
        -artifact_prefix="$BUILD_DIR/artifacts/$t-" -print_final_stats=1 ${FUZZ_OPTIONS:-}
done
