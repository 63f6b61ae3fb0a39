#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, a build of the release program the demo runs, and
# each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

echo "=== source checks"
scripts/check-format.sh
scripts/check-layers.sh

for preset in dev asan; do
    echo "=== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "=== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done

echo "=== release build (what scripts/demo.sh builds and runs)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

echo "=== fuzz targets"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
seconds=${KARVO_FUZZ_SECONDS:-10}
shopt -s nullglob
for fuzzer in build/fuzz/*_fuzz; do
    name=$(basename "$fuzzer" _fuzz)
    work=$(mktemp -d)
    seeds=()
    [ -d "tools/fuzz/seeds/$name" ] && seeds=("tools/fuzz/seeds/$name")
    echo "--- $name (${seconds}s)"
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        "$work" "${seeds[@]}" >"$work.log" 2>&1 || { tail -n 60 "$work.log"; exit 1; }
    grep -E '^#[0-9]+ +DONE' "$work.log" || tail -n 1 "$work.log"
    rm -rf "$work" "$work.log"
done
echo "=== all tests passed"
