#!/usr/bin/env bash
# The cost figures the performance goals name, in one sitting: the host benchmark (factory chain at rest,
# six modules on, activation, the first second after activation), the limiter, compressor and Color
# processor jobs, and the open-source peers at the same block sizes, in alternating rounds, pinned. Then
# bench/goals.py prints each goal's ratio (median of the rounds) beside its limit.
#   bench/run-goals.sh [-c CPU] [-C SECOND_CPU] [-r ROUNDS] [-s PEER_SECONDS] [-p BUILT_PEER_DIR] [-o RESULTS_DIR]
#                      [-b BEFORE_DIR] [BUILD_DIR]
# -b names a folder holding an older build to time in the same rounds: its "QN Vorn.vst3" bundle and its
# vorn_bench_limit, vorn_bench_comp and vorn_bench_color; goals.py then shows its figures beside.
# Defaults: CPUs 3 and 4 (the host benchmark's second thread, which creates the inserted instance,
# runs on the second), 3 rounds, 5 s per peer run, peers copied from /work/shared/perf and built in a
# temporary folder, results in a new folder under /tmp, build dir build-bench.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cpu=3 second=4 rounds=3 seconds=5 peers="" results="" before=""

while getopts "c:C:r:s:p:o:b:" option; do
    case "$option" in
        c) cpu="$OPTARG" ;;
        C) second="$OPTARG" ;;
        r) rounds="$OPTARG" ;;
        s) seconds="$OPTARG" ;;
        p) peers="$(cd "$OPTARG" && pwd)" ;;
        o) results="$OPTARG" ;;
        b) before="$(cd "$OPTARG" && pwd)" ;;
        *) sed -n '2,12p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build="$(realpath -m "${1:-$root/build-bench}")"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON >/dev/null
cmake --build "$build" --target vorn_bench_host vorn_bench_limit vorn_bench_comp vorn_bench_color

cpus="$cpu and $second"
. "$root/bench/sitting-common.sh" vorn-goals
module() { # folder, program, filter, output name
    taskset -c "$cpu" "$1/$2" --benchmark_filter="$3" --benchmark_out="$out/$4.json" --benchmark_out_format=json >/dev/null 2>&1
}
modules() { # folder, output prefix
    module "$1" vorn_bench_limit 'floor|limit: (1x|4x) \(' "${2}limit"
    module "$1" vorn_bench_comp 'floor|comp: automatic release(/|, 4x/)' "${2}comp"
    module "$1" vorn_bench_color 'floor|processor, (Preamp|Tube|Tape), (settled|drive ramping)/' "${2}color"
}

for ((round = 1; round <= rounds; ++round)); do
    out="$results/round$round"
    mkdir -p "$out"
    echo "round $round: ours (load $(load))" | tee -a "$results/sitting.txt"
    taskset -c "$cpu,$second" "$build/bench/vorn_bench_host" --blocks 64,512 --runs 5 >"$out/host.txt" 2>&1
    modules "$build/bench" ""
    if [ -n "$before" ]; then
        echo "round $round: before (load $(load))" | tee -a "$results/sitting.txt"
        taskset -c "$cpu,$second" "$build/bench/vorn_bench_host" --blocks 64,512 --runs 5 --bundle "$before/QN Vorn.vst3" \
            >"$out/before-host.txt" 2>&1
        modules "$before" before-
    fi
    echo "round $round: peers (load $(load))" | tee -a "$results/sitting.txt"
    python3 "$root/bench/host/peers.py" "$peers" --cpu "$cpu" --seconds "$seconds" --blocks 64,512 \
        --ours "$out/host.txt" >"$out/peers.txt" 2>&1
done

echo "done (load $(load)); raw outputs in $results" | tee -a "$results/sitting.txt"
python3 "$root/bench/goals.py" "$results" | tee "$results/goals.txt"
