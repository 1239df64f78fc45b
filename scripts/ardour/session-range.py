"""Gives a saved Ardour 7 session a session range of SECONDS from its start, which ardour7-export renders."""
import sys

path, seconds = sys.argv[1], float(sys.argv[2])
text = open(path).read()
end = int(seconds * 282240000)  # Ardour 7 positions count superclock ticks, 282240000 a second
location = ('<Locations>\n    <Location id="999999" name="session" start="a0" end="a%d" flags="IsSessionRange"'
            ' locked="0" timestamp="0" cue="0"/>\n  </Locations>' % end)
changed = text.replace('<Locations/>', location, 1)
if changed == text:
    sys.exit(path + ": no empty <Locations/> to fill")
open(path, 'w').write(changed)
