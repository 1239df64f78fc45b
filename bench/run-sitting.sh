#!/usr/bin/env bash
# One benchmark sitting: installs what is missing (scripts/deps.sh --bench), builds every benchmark program
# (Release, -DVORN_BENCH=ON), then runs ours and the open-source peers (vorn_bench_peers, at 512-sample
# blocks) in alternating rounds pinned to one CPU and keeps the raw outputs. Only ratios from one sitting
# compare (the machine's speed drifts).
#   bench/run-sitting.sh [-c CPU] [-r ROUNDS] [-s PEER_SECONDS] [-o RESULTS_DIR] [BUILD_DIR]
# Defaults: CPU 3 (on a machine of fewer than 4 CPUs its last), 3 rounds, 5 s per peer run, results in a
# new folder under /tmp, build dir build-bench.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cpu=3 rounds=3 seconds=5 results=""
[ "$(nproc)" -ge 4 ] || cpu=$(($(nproc) - 1))
# The peers the modules' figures compare with (bench/peers/peers.json holds them).
peerTags=lsp-peq-x32-24bell,lsp-comp,lsp-comp-deess,lsp-gate,lsp-gate-closed,lsp-lim-os1,lsp-lim-os4,tap-tubewarmth

while getopts "c:r:s:o:" option; do
    case "$option" in
        c) cpu="$OPTARG" ;;
        r) rounds="$OPTARG" ;;
        s) seconds="$OPTARG" ;;
        o) results="$OPTARG" ;;
        *) sed -n '2,8p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build="$(realpath -m "${1:-$root/build-bench}")"

"$root/scripts/deps.sh" --bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON >/dev/null
programs=() # ours; the peers run after them
for dir in "$root"/bench/*/; do
    [ "$(basename "$dir")" != peers ] && compgen -G "$dir*.cpp" >/dev/null && programs+=("vorn_bench_$(basename "$dir")")
done
cmake --build "$build" --target "${programs[@]}" vorn_bench_peers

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
    "$build/bench/vorn_bench_peers" --cpu "$cpu" --seconds "$seconds" --blocks 512 --only "$peerTags" \
        >"$out/peers.txt" 2>&1 || { cat "$out/peers.txt" >&2; exit 1; }
done

echo "done (load $(load)); raw outputs in $results" | tee -a "$results/sitting.txt"
