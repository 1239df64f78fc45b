#!/usr/bin/env bash
# Opens QN Vorn's window in Ardour 7's own GUI as a user would and prints what it saw: Ardour on its
# dummy backend (48 kHz, 512-sample periods) on a virtual display with a window manager, a session
# holding one bus with Ardour's noise generator and QN Vorn, the plug-in's window opened from the
# mixer strip and driven with the mouse. It checks the window's size, drawing and redrawing, power
# clicks, the size menu, the corner grip, the window manager's resize, closing and reopening,
# minimising and raising, both bypasses following each other, a save, quit and restart, and the time
# Ardour's generic-controls window takes; every step leaves a screenshot.
#   scripts/ardour/window-checks.sh [BUNDLE] [OUT]
# BUNDLE defaults to ~/.vst3/QN Vorn.vst3 (scripts/install-plugin.sh); the screenshots go to OUT
# (default: a new folder under /tmp), which is kept. Ardour's settings and caches, and QN Vorn's
# preferences, go to a temporary home, as in host-notes.sh.
#
# A developer tool, not part of the test command: it clicks at screen coordinates that hold for Ardour
# 7.3's mixer maximised on a 1600 x 1200 display and for QN Vorn's Small layout, waits on a GUI with
# generous bounds, and on a busy machine a step can still miss. What only eyes can judge is left to
# the screenshots: the latency Ardour's toolbar shows (6, then 78 samples), whether the meters, the
# spectrum and the limiter's reduction look right, and whether every redraw is whole. Look at them.
# Needs Debian's xvfb, openbox, xdotool, wmctrl, x11-utils, imagemagick and python3 besides ardour.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bundle="$(realpath "${1:-$HOME/.vst3/QN Vorn.vst3}")"
out="${2:-$(mktemp -d /tmp/vorn-window-checks.XXXXXX)}"

need=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool wmctrl:wmctrl xwininfo:x11-utils xprop:x11-utils \
            import:imagemagick compare:imagemagick python3:python3 ardour:ardour; do
    command -v "${tool%%:*}" > /dev/null || need+=("${tool#*:}")
done
if [ "${#need[@]}" -gt 0 ]; then
    echo "missing; install with: apt-get install --no-install-recommends $(printf '%s\n' "${need[@]}" | sort -u | paste -sd ' ')" >&2
    exit 1
fi

. "$here/temporary-home.sh"
mkdir -p "$out"

# Ardour starts its engine by itself with the settings it last used, and shows no first-run wizard.
touch "$HOME/.config/ardour7/.a7"
cat > "$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="512" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML

if ! LD_LIBRARY_PATH="$lib" "$lib/ardour-vst3-scanner" -f "$HOME/.vst3/QN Vorn.vst3" > "$work/scan.log" 2>&1; then
    cat "$work/scan.log" >&2
    exit 1
fi
session="$work/session"
SESSION_DIR="$session" timeout 300 ardour7-lua "$here/window-session.lua" 2>&1 | quiet
file="$session/vorn.ardour"
[ -f "$file" ] || { echo "no session was made" >&2; exit 1; }

# Everything started here is ended by its own id.
pids=()
finish() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
    sleep 1
    rm -rf "$work"
}
trap finish EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.2; done
export DISPLAY=":$(head -n 1 "$work/display")"
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

now() { date +%s.%N; }
since() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.1f}')" "$1" "$(now)"; }
size() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w " x " h }'; }
# The pointer off every window: no hover, no tooltip.
away() { xdotool mousemove 1590 1190; sleep 1; }
# A screenshot of the screen, or of window $2 with the pointer away.
shot() {
    [ -n "${2:-}" ] && away
    import -window "${2:-root}" "$out/$1.png"
    echo "  screenshot $out/$1.png"
}
# The mean colour (0-255) of a region of the screen: x y width height.
colour() { import -window root -crop "$3x$4+$1+$2" +repage -resize '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
# Waits up to $1 s for a window named QN Vorn that is none of the ids given after it; prints its id.
new_vorn_window() {
    local limit="$1" id known
    shift
    local stop=$(( $(date +%s) + limit ))
    while [ "$(date +%s)" -lt "$stop" ]; do
        for id in $(xdotool search --onlyvisible --name "QN Vorn" 2> /dev/null); do
            known=0
            for k in "$@"; do [ "$id" = "$k" ] && known=1; done
            [ "$known" = 0 ] && { echo "$id"; return 0; }
        done
        sleep 0.2
    done
    return 1
}

# The mixer strip's processor box: QN Vorn's entry and its LED, with the mixer maximised.
entry_x=392 entry_y=257 led_x=340 led_y=257
# Places in QN Vorn's Small layout (820 x 710), below Ardour's toolbar.
toolbar=0
click_in() { xdotool mousemove --window "$vorn" "$1" $(( toolbar + $2 )) click 1; sleep "${3:-1.5}"; }

start_ardour() {
    ardour -n -a "$file" > "$work/ardour-$1.log" 2>&1 &
    ardour_pid=$!
    pids+=("$ardour_pid")
    local stop=$(( $(date +%s) + 180 ))
    main=""
    while [ -z "$main" ] && [ "$(date +%s)" -lt "$stop" ]; do
        main="$(xdotool search --onlyvisible --name ' - Ardour$' 2> /dev/null | head -n 1)"
        sleep 0.5
    done
    [ -n "$main" ] || { echo "Ardour's window did not appear (log: $work/ardour-$1.log)"; exit 1; }
    sleep 3
    wmctrl -i -r "$main" -b add,maximized_vert,maximized_horz
    sleep 1
}

# Saves the session from Ardour's window and prints the named parameters as Ardour saved them.
save_and_read() {
    local before
    before="$(stat -c %Y.%y "$file")"
    wmctrl -i -a "$main"; sleep 0.5
    xdotool key ctrl+s
    for _ in $(seq 60); do [ "$(stat -c %Y.%y "$file")" != "$before" ] && break; sleep 0.5; done
    python3 - "$file" "$@" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
vorn = next(p for p in root.iter('Processor') if p.get('name') == 'QN Vorn')
values = {c.get('name'): float(c.get('value')) for c in vorn.iter('Controllable')}
print('  saved: ' + ', '.join('%s %.3g' % (n, values[n]) for n in sys.argv[2:]))
PY
    [ -n "${vorn:-}" ] && wmctrl -i -a "$vorn"
    sleep 0.5
}

led() {
    local r g b
    read -r r g b < <(colour $(( led_x - 2 )) $(( led_y - 2 )) 5 5)
    [ "$g" -gt 120 ] && echo "on (green $g)" || echo "off (green $g)"
}
vorn_bypass_button() {
    local x y r g b
    read -r x y < <(xwininfo -id "$vorn" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')
    read -r r g b < <(colour $(( x + 682 )) $(( y + toolbar + 26 )) 6 6)
    [ "$r" -gt 30 ] && [ "$r" -gt $(( b + 15 )) ] && echo "lit (red $r)" || echo "unlit (red $r)"
}

echo "Ardour $(dpkg-query -W -f='${Version}' ardour 2>/dev/null); bundle: $bundle; display $DISPLAY; $(uptime)"

echo "== opening the window"
start_ardour first
xdotool key alt+m; sleep 2
t0=$(now)
xdotool mousemove "$entry_x" "$entry_y" click --repeat 2 --delay 80 1
vorn="$(new_vorn_window 60)" || { shot no-window; echo "no plug-in window after a double-click"; exit 1; }
echo "double-click to window: $(since "$t0") s; window $(size "$vorn")"
sleep 2
child="$(xwininfo -id "$vorn" -children | awk '/^ +0x/ { print $1; exit }')"
toolbar=$(( $(xwininfo -id "$vorn" | awk '/Height:/ { print $2 }') - $(xwininfo -id "$child" | awk '/Height:/ { print $2 }') ))
echo "QN Vorn's view $(size "$child") below Ardour's toolbar of $toolbar px"
shot 01-opened "$vorn"
import -window "$vorn" "$work/a.png"; sleep 1; import -window "$vorn" "$work/b.png"
echo "pixels changed by the running audio in 1 s: $(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)"

echo "== power and focus (Ardour's toolbar shows the latency: look at the screenshots)"
click_in 124 556
shot 02-color-on "$vorn"
click_in 672 556
shot 03-limit-on "$vorn"
xdotool mousemove --window "$vorn" 304 $(( toolbar + 141 )) mousedown 1 sleep 0.2 \
    mousemove --window "$vorn" 304 $(( toolbar + 200 )) sleep 0.2 mousemove --window "$vorn" 304 $(( toolbar + 256 )) sleep 0.2 mouseup 1
sleep 2
shot 04-limiting "$vorn"
click_in 340 640
shot 05-eq-focused "$vorn"
save_and_read "Color 1: Power" "EQ 1: Power" "Limit 1: Power" "Limit 1: Threshold"

echo "== bypass"
xdotool windowmove "$vorn" 700 300; sleep 1.5
echo "before: Ardour's LED $(led), QN Vorn's Bypass $(vorn_bypass_button)"
xdotool mousemove "$led_x" "$led_y" click 1; sleep 1.5
away
echo "Ardour's LED clicked: Ardour's LED $(led), QN Vorn's Bypass $(vorn_bypass_button)"
shot 06-bypassed-by-ardour
click_in 706 23
away
echo "QN Vorn's Bypass clicked: Ardour's LED $(led), QN Vorn's Bypass $(vorn_bypass_button)"
click_in 706 23
away
echo "QN Vorn's Bypass clicked again: Ardour's LED $(led), QN Vorn's Bypass $(vorn_bypass_button)"
save_and_read "Vorn: Bypass"
click_in 706 23
shot 07-unbypassed
xdotool windowmove "$vorn" 0 0; sleep 1

echo "== sizes"
click_in 752 697 1
xdotool key Down; sleep 0.3; xdotool key Return; sleep 2
echo "size menu, Medium: window $(size "$vorn"), view $(size "$child")"
shot 08-medium "$vorn"
xdotool mousemove --window "$vorn" 1113 $(( toolbar + 823 )) mousedown 1 sleep 0.2 \
    mousemove --window "$vorn" 1050 $(( toolbar + 790 )) sleep 0.2 mousemove --window "$vorn" 960 $(( toolbar + 746 )) sleep 0.3 mouseup 1
sleep 2
echo "corner grip dragged by -153, -77: window $(size "$vorn"), view $(size "$child")"
shot 09-grip "$vorn"
for wh in 1000,900 600,500 1590,1150; do
    wmctrl -i -r "$vorn" -e "0,-1,-1,$wh"; sleep 2
    echo "window manager asked for ${wh/,/ x }: window $(size "$vorn"), view $(size "$child")"
done
shot 10-window-manager "$vorn"
wmctrl -i -r "$vorn" -e "0,0,0,900,760"; sleep 2

echo "== closing, reopening, minimising, raising"
wmctrl -i -c "$vorn"; sleep 1.5
echo "closed: $(xdotool search --onlyvisible --name 'QN Vorn' | wc -l) QN Vorn window(s) shown"
t0=$(now)
xdotool mousemove "$entry_x" "$entry_y" click --repeat 2 --delay 80 1
vorn="$(new_vorn_window 60)" || { shot no-window; echo "no window after reopening"; exit 1; }
child="$(xwininfo -id "$vorn" -children | awk '/^ +0x/ { print $1; exit }')"
echo "reopened in $(since "$t0") s: window $(size "$vorn")"
sleep 1.5
shot 11-reopened "$vorn"
xdotool windowminimize "$vorn"; sleep 1.5
echo "minimised: $(xprop -id "$vorn" WM_STATE | awk '/window state/ { print $3 }')"
wmctrl -i -a "$main"; sleep 1
wmctrl -i -a "$vorn"; sleep 1.5
echo "raised: $(xprop -id "$vorn" WM_STATE | awk '/window state/ { print $3 }')"
shot 12-raised "$vorn"

echo "== save, quit, restart"
save_and_read "Color 1: Power" "Limit 1: Power" "Limit 1: Threshold" "Vorn: Bypass"
before="$(size "$vorn")"
wmctrl -i -a "$main"; sleep 0.5
xdotool key ctrl+q
for _ in $(seq 120); do kill -0 "$ardour_pid" 2> /dev/null || break; sleep 0.5; done
kill -0 "$ardour_pid" 2> /dev/null && { shot no-quit; echo "Ardour did not quit"; exit 1; }
t0=$(now)
start_ardour second
vorn="$(new_vorn_window 120)" && echo "Ardour reopened QN Vorn's window $(since "$t0") s after its start: window $(size "$vorn") (was $before)" \
    || echo "Ardour did not reopen QN Vorn's window"
sleep 2
[ -n "$vorn" ] && shot 13-restarted "$vorn"

echo "== Ardour's generic-controls window"
[ -n "$vorn" ] && xdotool windowmove "$vorn" 700 300
sleep 1
xdotool mousemove "$entry_x" "$entry_y" click 3; sleep 1.5
shot 14-processor-menu
known=$(xdotool search --name "QN Vorn" 2> /dev/null)
t0=$(now)
xdotool mousemove $(( entry_x + 98 )) $(( entry_y + 44 )) click 1
# Ardour's DSP readout changes about every second while its GUI runs: the longest time it stood still
# is how long the GUI was frozen, and its first change after the new window appeared is when the GUI
# runs again.
generic="$(python3 - "$t0" $known <<'PY'
import hashlib, subprocess, sys, time
t0, known = float(sys.argv[1]), set(sys.argv[2:])
window = window_at = last = None
changed_at, longest = time.time(), 0.0
while time.time() < t0 + 300:
    if window is None:
        found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', 'QN Vorn'],
                               capture_output=True, text=True).stdout.split()
        new = [w for w in found if w not in known]
        if new:
            window, window_at = new[0], time.time()
    crop = subprocess.run(['import', '-window', 'root', '-crop', '120x22+1470+20', '+repage', 'png:-'],
                          capture_output=True).stdout
    h, now = hashlib.sha1(crop).digest(), time.time()
    if h != last:
        if last is not None:
            longest = max(longest, now - changed_at)
        last, changed_at = h, now
        if window_at is not None and now > window_at:
            print(window)
            print('Edit with generic controls: its window appeared after %.1f s, the GUI ran again after'
                  ' %.1f s; the DSP readout stood still for at most %.1f s' % (window_at - t0, now - t0, longest),
                  file=sys.stderr)
            sys.exit(0)
    time.sleep(0.2)
print('no generic-controls window running within 300 s (longest still %.1f s)' % longest, file=sys.stderr)
sys.exit(1)
PY
)"
[ -n "$generic" ] && { sleep 2; echo "generic-controls window $(size "$generic")"; shot 15-generic "$generic"; }
echo "screenshots in $out; $(uptime)"
