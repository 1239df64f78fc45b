#!/usr/bin/env bash
# Runs a command under a virtual X display of its own (xvfb-run -a).
# -noreset: by default the X server resets whenever its last client leaves, and a client connecting
# during that reset loses its connection; between short parallel tests that happens, and the test
# dies of SIGPIPE.
#   scripts/virtual-display.sh COMMAND [ARGS...]
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
