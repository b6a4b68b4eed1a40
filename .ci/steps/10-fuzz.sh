#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."

SECONDS_EACH="${KESTOVA_FUZZ_SECONDS:-60}"
BUILD_DIR=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTOVA_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target fuzz_cardfile fuzz_cameralist

source .ci/lib.sh
work_folder fuzz
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
for target in cardfile cameralist; do
    echo "-- fuzz_${target} for ${SECONDS_EACH}s"
    mkdir -p "$WORK/$target"
    show_on_failure "$WORK/$target.log" 60
    # New inputs go to the scratch folder (first), the committed seeds stay as they are.
    TMPDIR="$WORK" "$BUILD_DIR/fuzz/fuzz_${target}" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$BUILD_DIR/crash-$target-" "$WORK/$target" "fuzz/corpus/$target" \
        2>"$WORK/$target.log" || fail "fuzz_${target} found a fault"
    grep -E "stat::number_of_executed_units|Done" "$WORK/$target.log" | tail -n 2
done
