#!/usr/bin/env bash
# Inserts QN Vorn into a session whose transport rolls and prints what that costs the process cycles:
# the longest process call Ardour timed for each instance, the longest cycle, the DSP load maximum and
# the xruns, beside the same figures for as long a window before any instance was inserted. Ardour 7
# runs headless on its dummy backend (48 kHz, 512-sample periods) in a temporary home, as host-notes.sh.
#   scripts/ardour/insert-rolling.sh [BUNDLE] [N]   defaults: ~/.vst3/QN Vorn.vst3, 4 instances
# VORN_SETTLE_MS sets the time between two insertions (default 1000). Prefix the command with
# PERF="perf record -e cpu-clock -g -k CLOCK_MONOTONIC -o FILE --" to profile the session process.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle="$(realpath "${1:-$HOME/.vst3/QN Vorn.vst3}")"
count="${2:-4}"
lib=/usr/lib/ardour7

if [ ! -d "$bundle" ] || [ ! -x "$lib/luasession" ]; then
    echo "needs the bundle ($bundle) and Ardour 7 ($lib)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7/scripts"
ln -s "$bundle" "$HOME/.vst3/QN Vorn.vst3"
cp "$here/cycle-probe.lua" "$HOME/.config/ardour7/scripts/"
cat > "$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

# Ardour finds the plug-in only once its scanner has cached it.
if ! LD_LIBRARY_PATH="$lib" "$lib/ardour-vst3-scanner" -f "$HOME/.vst3/QN Vorn.vst3" > "$work/scan.log" 2>&1; then
    cat "$work/scan.log" >&2
    exit 1
fi

echo "Ardour $(dpkg-query -W -f='${Version}' ardour 2>/dev/null); bundle: $bundle; $(uptime)"
# stdbuf keeps the lines that were printed should Ardour crash.
VORN_N="$count" SESSION_DIR="$work/session" ${PERF:-} timeout 900 stdbuf -oL ardour7-lua "$here/insert-rolling.lua" 2>&1 \
    | grep -v "^MIDI Clock\|^MTC\|Reasonable Synth\|Butler drops\|direct dispatch of call slot"
exit "${PIPESTATUS[0]}"
