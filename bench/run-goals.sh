#!/usr/bin/env bash
# The cost figures the performance goals name, in one sitting: the host benchmark (factory chain at rest,
# six modules on, activation, the first second after activation), the limiter, compressor and Color
# processor jobs, and the open-source peers (vorn_bench_peers) at the same block sizes, in alternating
# rounds, pinned. Then bench/goals.py prints each goal's ratio (median of the rounds) beside its limit.
# Installs what is missing first (scripts/deps.sh --bench: the peers among it).
#   bench/run-goals.sh [-c CPU] [-C SECOND_CPU] [-r ROUNDS] [-s PEER_SECONDS] [-o RESULTS_DIR]
#                      [-b BEFORE_DIR] [-i default,avx2,avx512] [-t relwithdebinfo,distribution,minsizerel] [BUILD_DIR]
# -b names a folder holding an older build to time in the same rounds: its "QN Vorn.vst3" bundle and its
# vorn_bench_limit, vorn_bench_comp and vorn_bench_color; goals.py then shows its figures beside.
# -i lists instruction sets to time ours under alone as well, clone against clone: each a build of its own
# (BUILD_DIR-SET, -DVORN_SIMD_ONLY=SET: every vectorised loop's build for that set only), timed in the same
# rounds as the normal build, the order of ours and the sets turning by one each round; goals.py then
# prints each goal under each set beside the normal build. A set this processor lacks is refused.
# -t lists other optimised build types to time against the Release build in the same way: each a build of
# its own (BUILD_DIR-TYPE: RelWithDebInfo, the test build; MinSizeRel; or "distribution", build type None
# with a distribution's "-O2 -g"), its bundle timed by the Release build's host program and its own
# limiter, compressor and Color programs; goals.py then holds each figure to 1.1x the Release build's.
# Defaults: CPUs 3 and 4 (the host benchmark's second thread, which creates the inserted instance,
# runs on the second; on a machine of fewer than 5 CPUs its last two), 3 rounds, 5 s per peer run, results in a new folder under /tmp, build dir build-bench.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cpu=3 second=4 rounds=3 seconds=5 results="" before="" isas=() types=()
cores="$(nproc)"
if [ "$cores" -lt 5 ]; then
    cpu=$((cores - 1)) second=$((cores > 1 ? cores - 2 : 0))
fi

while getopts "c:C:r:s:o:b:i:t:" option; do
    case "$option" in
        c) cpu="$OPTARG" ;;
        C) second="$OPTARG" ;;
        r) rounds="$OPTARG" ;;
        s) seconds="$OPTARG" ;;
        o) results="$OPTARG" ;;
        b) before="$(cd "$OPTARG" && pwd)" ;;
        i) IFS=, read -ra isas <<<"$OPTARG" ;;
        t) IFS=, read -ra types <<<"$OPTARG" ;;
        *) sed -n '2,20p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build="$(realpath -m "${1:-$root/build-bench}")"

# The flags each set's builds need: a pinned build runs them unasked.
flags="$(sed -n 's/^flags\s*: //p' /proc/cpuinfo | head -1)"
for isa in "${isas[@]}"; do
    case "$isa" in
        default) needs="" ;;
        avx2) needs="avx avx2 fma bmi1 bmi2 f16c movbe" ;; # the fused sets build for x86-64-v3
        avx512) needs="avx avx2 avx512f avx512bw avx512cd avx512dq avx512vl" ;;
        *) echo "-i takes default, avx2 and avx512, not $isa" >&2; exit 2 ;;
    esac
    for flag in $needs; do
        [[ " $flags " == *" $flag "* ]] || { echo "this processor lacks $flag, which $isa needs" >&2; exit 2; }
    done
done

# The configure options of each build type -t takes.
typeOptions() {
    case "$1" in
        relwithdebinfo) echo "-DCMAKE_BUILD_TYPE=RelWithDebInfo" ;;
        minsizerel) echo "-DCMAKE_BUILD_TYPE=MinSizeRel" ;;
        distribution) echo "-DCMAKE_BUILD_TYPE=None|-DCMAKE_C_FLAGS=-O2 -g|-DCMAKE_CXX_FLAGS=-O2 -g" ;;
        *) return 1 ;;
    esac
}
for type in "${types[@]}"; do
    typeOptions "$type" >/dev/null || { echo "-t takes relwithdebinfo, distribution and minsizerel, not $type" >&2; exit 2; }
done

"$root/scripts/deps.sh" --bench

programs=(vorn_bench_host vorn_bench_limit vorn_bench_comp vorn_bench_color)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON >/dev/null
cmake --build "$build" --target "${programs[@]}" vorn_bench_peers
# Ours: the normal build ("" ahead of its outputs' names), then each set alone ("isa-SET-"), then each build
# type ("type-TYPE-"), as prefix|folder|bundle; a bundle named is timed by the normal build's host program.
timed=("|$build|")
for isa in "${isas[@]}"; do
    cmake -S "$root" -B "$build-$isa" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BENCH=ON -DVORN_SIMD_ONLY="$isa" >/dev/null
    cmake --build "$build-$isa" --target "${programs[@]}"
    timed+=("isa-$isa-|$build-$isa|")
done
for type in "${types[@]}"; do
    IFS='|' read -ra options <<<"$(typeOptions "$type")"
    cmake -S "$root" -B "$build-$type" -G Ninja "${options[@]}" -DVORN_BENCH=ON -DVORN_TESTS=OFF >/dev/null
    cmake --build "$build-$type" --target QNVorn_VST3 "${programs[@]:1}"
    bundle="$(find "$build-$type/QNVorn_artefacts" -maxdepth 3 -name 'QN Vorn.vst3' | head -n 1)"
    timed+=("type-$type-|$build-$type|$bundle")
done

cpus="$cpu and $second"
. "$root/bench/sitting-common.sh" vorn-goals
[ ${#isas[@]} -eq 0 ] || echo "instruction sets alone: ${isas[*]} (builds $build-SET)" | tee -a "$results/sitting.txt"
[ ${#types[@]} -eq 0 ] || echo "build types: ${types[*]} (builds $build-TYPE)" | tee -a "$results/sitting.txt"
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
    for ((k = 0; k < ${#timed[@]}; ++k)); do
        IFS='|' read -r prefix folder bundle <<<"${timed[(k + round - 1) % ${#timed[@]}]}"
        case "$prefix" in
            "") label="ours" ;;
            isa-*) label="ours, ${prefix:4:-1} only" ;;
            type-*) label="ours, ${prefix:5:-1} build" ;;
        esac
        echo "round $round: $label (load $(load))" | tee -a "$results/sitting.txt"
        if [ -n "$bundle" ]; then
            host=("$build/bench/vorn_bench_host" --bundle "$bundle")
        else
            host=("$folder/bench/vorn_bench_host")
        fi
        taskset -c "$cpu,$second" "${host[@]}" --blocks 64,512 --runs 5 >"$out/${prefix}host.txt" 2>&1
        modules "$folder/bench" "$prefix"
    done
    if [ -n "$before" ]; then
        echo "round $round: before (load $(load))" | tee -a "$results/sitting.txt"
        taskset -c "$cpu,$second" "$build/bench/vorn_bench_host" --blocks 64,512 --runs 5 --bundle "$before/QN Vorn.vst3" \
            >"$out/before-host.txt" 2>&1
        modules "$before" before-
    fi
    echo "round $round: peers (load $(load))" | tee -a "$results/sitting.txt"
    python3 "$root/bench/host/peers.py" "$build/bench/vorn_bench_peers" --cpu "$cpu" --seconds "$seconds" --blocks 64,512 \
        --ours "$out/host.txt" >"$out/peers.txt" 2>&1 || { cat "$out/peers.txt" >&2; exit 1; }
done

echo "done (load $(load)); raw outputs in $results" | tee -a "$results/sitting.txt"
python3 "$root/bench/goals.py" "$results" | tee "$results/goals.txt"
