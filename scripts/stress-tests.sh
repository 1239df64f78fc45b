#!/usr/bin/env bash
# Runs the tests again and again on a machine kept busy, to find tests that depend on how threads are
# scheduled or on the wall clock. One busy loop per core keeps every core loaded while ctest runs the
# tests at twice as many jobs as there are cores, under one virtual X display as scripts/run-tests.sh
# does. Stops at the first run that fails and names its failed tests.
# Needs the build of scripts/run-tests.sh (build/); builds what changed first. A developer's tool:
# no test relies on it.
#   scripts/stress-tests.sh                  10 runs of every test
#   scripts/stress-tests.sh 500 -R Lockup    500 runs of the tests that match; further arguments go to ctest
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
runs=10
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    runs=$((10#$1))
    shift
fi

if [ "$runs" -lt 1 ]; then
    echo "usage: scripts/stress-tests.sh [runs] [ctest arguments...]" >&2
    exit 2
fi

if [ ! -f "$build/build.ninja" ]; then
    echo "no build in $build: run scripts/run-tests.sh first" >&2
    exit 1
fi

cmake --build "$build"

cores="$(nproc)"
logs="$build/stress"
mkdir -p "$logs"

busy=()
stop_busy() {
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${busy[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    busy=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < cores; ++i)); do
    ( while :; do :; done ) &
    busy+=("$!")
done

echo "$runs runs, ctest -j $((2 * cores)) beside $cores busy loops; logs in $logs"
cd "$build"

for ((run = 1; run <= runs; ++run)); do
    log="$logs/run-$run.log"

    if "$root/scripts/virtual-display.sh" ctest --output-on-failure -j "$((2 * cores))" "$@" >"$log" 2>&1; then
        echo "run $run/$runs: $(grep -E '^[0-9]+% tests passed' "$log" || echo passed)"
        continue
    fi

    echo "run $run/$runs FAILED ($log):"
    # ctest lists the failed tests after this line; without it (no test matched, ctest itself failed) show the end.
    if grep -q 'The following tests FAILED:' "$log"; then
        sed -n '/The following tests FAILED:/,$p' "$log"
    else
        tail -n 20 "$log"
    fi
    exit 1
done

echo "all $runs runs passed"
