#!/usr/bin/env bash
# Inserts QN Vorn into a session whose transport rolls and prints what that costs the process cycles:
# the longest process call Ardour timed for each instance, the longest cycle, the DSP load maximum and
# the xruns, beside the same figures for as long a window before any instance was inserted. Ardour 7
# runs headless on its dummy backend (48 kHz, 512-sample periods; RATE and PERIOD set others) in a
# temporary home, as host-notes.sh.
#   scripts/ardour/insert-rolling.sh [BUNDLE] [N]   defaults: ~/.vst3/QN Vorn.vst3, 4 instances
# VORN_SETTLE_MS sets the time between two insertions (default 1000). To see which thread runs what,
# set PERF="perf record -e cpu-clock -F 1000 --call-graph dwarf -k CLOCK_MONOTONIC -o FILE --": the
# session then runs under perf, its samples on the clock of the script's own timestamps.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle="$(realpath "${1:-$HOME/.vst3/QN Vorn.vst3}")"
count="${2:-4}"
. "$here/temporary-home.sh"
cp "$here/cycle-probe.lua" "$HOME/.config/ardour7/scripts/"

# Ardour finds the plug-in only once its scanner has cached it.
if ! LD_LIBRARY_PATH="$lib" "$lib/ardour-vst3-scanner" -f "$HOME/.vst3/QN Vorn.vst3" > "$work/scan.log" 2>&1; then
    cat "$work/scan.log" >&2
    exit 1
fi

echo "Ardour $(dpkg-query -W -f='${Version}' ardour 2>/dev/null); bundle: $bundle; $(uptime)"
# stdbuf keeps the lines that were printed should Ardour crash.
VORN_N="$count" SESSION_DIR="$work/session" ${PERF:-} timeout 900 stdbuf -oL ardour7-lua "$here/insert-rolling.lua" 2>&1 \
    | quiet
exit "${PIPESTATUS[0]}"
