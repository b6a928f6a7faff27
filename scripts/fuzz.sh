#!/bin/sh
# Runs each fuzz target for a bounded time from its seeds and the corpus of
# earlier runs; what crashes lands in <build>/crashes/<target>/.
#   scripts/fuzz.sh <fuzz build directory> <seconds per target> <target>...
set -u
build=$1
seconds=$2
shift 2
failed=""
for t in "$@"; do
    mkdir -p "$build/corpus/$t" "$build/crashes/$t"
    echo "== fuzzing $t for $seconds s"
    # stdout of the game code is noise here; a hang of 20 s counts as a fault
    if ! ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" \
            -timeout=20 -close_fd_mask=1 -print_final_stats=1 \
            -artifact_prefix="$build/crashes/$t/" "$build/corpus/$t" "$build/seeds/$t" \
            > "$build/crashes/$t.log" 2>&1; then
        failed="$failed $t"
        grep -a -E "ERROR|SUMMARY|runtime error|Test unit written" "$build/crashes/$t.log" | head -5
    fi
    grep -a -E "^stat::number_of_executed_units" "$build/crashes/$t.log" || true
done
if [ -n "$failed" ]; then
    echo "fuzz: faults found in:$failed (see $build/crashes/)"
    exit 1
fi
echo "fuzz: no faults found"
