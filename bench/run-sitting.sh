#!/usr/bin/env bash
# One benchmark sitting: builds every benchmark program (Release, -DVORN_BENCH=ON), builds the open-source
# peers outside the repository, then runs ours and the peers in alternating rounds pinned to one CPU and
# keeps the raw outputs. Only ratios from one sitting compare (the machine's speed drifts).
#   bench/run-sitting.sh [-c CPU] [-r ROUNDS] [-s PEER_SECONDS] [-p BUILT_PEER_DIR] [-o RESULTS_DIR] [BUILD_DIR]
# Defaults: CPU 3, 3 rounds, 5 s per peer run, peers copied from /work/shared/perf and built in a temporary
# folder, results in a new folder under /tmp, build dir build-bench.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cpu=3 rounds=3 seconds=5 peers="" results=""
# The peer configurations the README's tables compare against (suite.py --list names them).
peerPattern='^(floor-memcpy|lsp-peq-x32-24bell|lsp-comp|lsp-comp-deess|lsp-gate|lsp-gate-closed|lsp-lim-os1|lsp-lim-os4|tap-tubewarmth)$'

while getopts "c:r:s:p:o:" option; do
    case "$option" in
        c) cpu="$OPTARG" ;;
        r) rounds="$OPTARG" ;;
        s) seconds="$OPTARG" ;;
        p) peers="$(cd "$OPTARG" && pwd)" ;;
        o) results="$OPTARG" ;;
        *) sed -n '2,7p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build="$(realpath -m "${1:-$root/build-bench}")"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON >/dev/null
programs=()
for dir in "$root"/bench/*/; do
    compgen -G "$dir*.cpp" >/dev/null && programs+=("vorn_bench_$(basename "$dir")")
done
cmake --build "$build" --target "${programs[@]}"

cpus="$cpu"
. "$root/bench/sitting-common.sh" vorn-sitting

for ((round = 1; round <= rounds; ++round)); do
    out="$results/round$round"
    mkdir -p "$out"
    for program in "${programs[@]}"; do
        echo "round $round: $program (load $(load))" | tee -a "$results/sitting.txt"
        # The display benchmark paints through the framework's windowing, which needs an X display.
        launcher=()
        [ "$program" = vorn_bench_eqview ] && launcher=(xvfb-run -a)
        "${launcher[@]}" taskset -c "$cpu" "$build/bench/$program" >"$out/$program.txt" 2>&1
    done
    echo "round $round: peers (load $(load))" | tee -a "$results/sitting.txt"
    python3 "$peers/suite.py" --rounds 1 --cpu "$cpu" --seconds "$seconds" --only "$peerPattern" \
        --out "$out/peers" >"$out/peers.txt" 2>&1
done

echo "done (load $(load)); raw outputs in $results" | tee -a "$results/sitting.txt"
