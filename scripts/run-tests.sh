#!/bin/sh
# Runs the test suite in both builds (optimised, then sanitizers) and ends with
# one line counting the tests of both runs: "N passed, N failed". Exits
# non-zero when a build fails, a test fails or a run counts no tests.
# Usage: run-tests.sh BUILD ASAN JOBS
set -u
build=$1
asan=$2
jobs=$3

passed=0
failed=0
status=0

# ctest's own closing line: "97% tests passed, 3 tests failed out of 100"
count() {
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
    if [ -z "$line" ]; then
        echo "no test count in $1" >&2
        status=1
        return
    fi
    f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    t=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/')
    passed=$((passed + t - f))
    failed=$((failed + f))
}

run_ctest() {
    log=$1/ctest-summary.log
    (cd "$1" && ASAN_OPTIONS=detect_leaks=0 ctest -j "$jobs" --output-on-failure -LE bench) 2>&1 | tee "$log"
    count "$log"
}

# The benchmarks alone, with their figures (they assert nothing about speed);
# only optimised builds have them.
run_benchmarks() {
    log=$1/ctest-bench.log
    (cd "$1" && ctest -L bench --output-on-failure -V) 2>&1 | tee "$log"
    if ! grep -q "No tests were found" "$log"; then
        count "$log"
    fi
}

run_ctest "$build"
run_benchmarks "$build"
if cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON &&
   cmake --build "$asan" -j "$jobs"; then
    run_ctest "$asan"
else
    echo "the sanitizer build failed" >&2
    status=1
fi

echo "$passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then
    status=1
fi
exit $status
