#!/usr/bin/env bash
# Repeats the README's host notes in Ardour 7 (Debian's "ardour", which scripts/deps.sh --tests
# installs): scan, latency per module, a render, a state round trip, the automatable parameters, where
# an automated level step starts and the time Ardour takes to remove an instance. Ardour runs headless
# on its dummy backend, with its settings and caches in a temporary home, so the user's own are never
# touched. Needs python3.
#   scripts/ardour/host-notes.sh [BUNDLE]      default: ~/.vst3/QN Vorn.vst3 (scripts/install-plugin.sh)
# VORN_REMOVE_COUNTS lists the session sizes of the removal timing (default "1 2 4 8"; 8 takes minutes).
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle="$(realpath "${1:-$HOME/.vst3/QN Vorn.vst3}")"
. "$here/temporary-home.sh"

lua() { timeout 900 ardour7-lua "$@" 2>&1 | quiet; }
seconds() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.2f}')" "$@"; }

# ardour7-export (7.3) now and then never returns, its butler and main thread waiting on each other,
# also for a session without QN Vorn: give each try two minutes, and three tries.
render() {
    local output="$1" snapshot="$2" try start
    for try in 1 2 3; do
        start=$(date +%s.%N)
        if timeout 120 ardour7-export -b float -o "$output" "$session" "$snapshot" > "$work/export.log" 2>&1; then
            echo "exported $snapshot in $(seconds "$start" "$(date +%s.%N)") s (try $try)"
            return 0
        fi
        echo "ardour7-export did not finish (try $try)"
    done
    return 1
}

echo "Ardour: $(dpkg-query -W -f='${Version}' ardour 2>/dev/null); bundle: $bundle; $(uptime)"

echo "== scan"
start=$(date +%s.%N)
LD_LIBRARY_PATH="$lib" "$lib/ardour-vst3-scanner" -f "$HOME/.vst3/QN Vorn.vst3" | quiet
echo "scanner exit ${PIPESTATUS[0]} after $(seconds "$start" "$(date +%s.%N)") s"
grep -h VST3Info "$HOME"/.cache/ardour7/vst/*.v3i

echo "== latency of each module of the factory chain switched on alone"
for rate in 48000 44100 96000 192000; do
    RATE=$rate SESSION_DIR="$work/latency-$rate" lua "$here/latency.lua"
done

echo "== automatable parameters"
for limit in default 999 0; do
    if [ "$limit" = default ]; then
        SESSION_DIR="$work/automatable-$limit" lua "$here/automatable.lua"
    else
        VORN_LIMIT=$limit SESSION_DIR="$work/automatable-$limit" lua "$here/automatable.lua"
    fi
done

echo "== render and state"
session="$work/render"
SESSION_DIR="$session" lua "$here/render-session.lua"
python3 "$here/session-range.py" "$session/vorn.ardour" 10
render "$work/render.wav" vorn && python3 "$here/wav-stats.py" "$work/render.wav" 0.5
SESSION_DIR="$session" SNAPSHOT=vorn-again lua "$here/reload-session.lua"
python3 "$here/state-bytes.py" "$session/vorn.ardour" "$session/vorn-again.ardour"
SESSION_DIR="$session" SNAPSHOT=vorn-bypassed BYPASS=1 lua "$here/reload-session.lua"
render "$work/bypassed.wav" vorn-bypassed && python3 "$here/wav-stats.py" "$work/bypassed.wav" 0.5

echo "== automation timing"
# Exported from inside the session, at the engine's period (ardour7-export runs 1024-sample blocks).
cp "$here/glide-probe.lua" "$HOME/.config/ardour7/scripts/"
mkdir -p "$HOME/.config/ardour7/export"
cp "$here/float-wav.preset" "$HOME/.config/ardour7/export/"
for run in "512 musical" "512 audio" "1024 audio"; do
    read -r period domain <<< "$run"
    for point in 240000 240128; do
        glide="$work/glide-$period-$domain-$point"
        # ardour7-lua now and then crashes during or after an export, also without QN Vorn: three tries.
        for try in 1 2 3; do
            rm -rf "$glide"
            PERIOD=$period DOMAIN=$domain POINT=$point SESSION_DIR="$glide" timeout 300 ardour7-lua "$here/automation-glide.lua" 2>&1 \
                | quiet | grep -v "^\[ERROR\]: Ignored format"
            if [ -s "$glide/export/stored" ]; then
                python3 "$here/glide-stats.py" "$glide/export/glide.wav" "$point" "$(cat "$glide/export/stored")"
                break
            fi
            echo "the export did not finish (try $try)"
        done
    done
done

echo "== removing one instance"
for n in ${VORN_REMOVE_COUNTS:-1 2 4 8}; do
    VORN_N=$n SESSION_DIR="$work/remove-$n" lua "$here/remove-instance.lua"
done
echo "$(uptime)"
