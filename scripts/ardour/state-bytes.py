"""Compares the plug-in state chunks two Ardour session files hold (the first <chunk> of each)."""
import base64
import re
import sys

chunks = []
for path in sys.argv[1:3]:
    found = re.search(r'<chunk>(.*?)</chunk>', open(path).read(), re.S)
    if found is None:
        sys.exit(path + ": no plug-in state")
    chunks.append(base64.b64decode(found.group(1)))
print('state: %d and %d bytes, %s' % (len(chunks[0]), len(chunks[1]), 'identical' if chunks[0] == chunks[1] else 'DIFFERENT'))
