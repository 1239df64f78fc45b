#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under a virtual X display.
#   scripts/run-tests.sh            plain build (build/)
#   scripts/run-tests.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   scripts/run-tests.sh tsan       ThreadSanitizer (build-tsan/)
# Further arguments go to ctest, e.g. scripts/run-tests.sh -R Catalogue
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" --tests

build="$root/build"
sanitize=""
case "${1:-}" in
    asan) sanitize=address; build="$root/build-asan"; shift ;;
    tsan) sanitize=thread; build="$root/build-tsan"; shift ;;
esac

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE="$sanitize"
fi
cmake --build "$build"

jobs="$(nproc)"
cd "$build"
"$root/scripts/virtual-display.sh" ctest --output-on-failure -j "$jobs" "$@"
