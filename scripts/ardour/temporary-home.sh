# Sourced by the scripts here with $bundle set: checks for the bundle and Ardour 7, then gives Ardour
# a temporary home (removed on exit) holding its settings and caches, the dummy backend shown and the
# bundle as the only VST3, so the user's own are never touched. Sets lib, work and HOME.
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
cat > "$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

# Ardour's chatter that says nothing about the plug-in.
quiet() { grep -v "^MIDI Clock\|^MTC\|Reasonable Synth\|Butler drops\|Ignored automation data\|direct dispatch of call slot"; }
