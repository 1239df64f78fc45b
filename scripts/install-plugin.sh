#!/usr/bin/env bash
# Installs what is missing, builds the plug-in (Release) and installs "QN Vorn.vst3" into ~/.vst3.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"

build="$root/build-release"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF
fi
cmake --build "$build" --target QNVorn_VST3

bundle="$build/QNVorn_artefacts/Release/VST3/QN Vorn.vst3"
dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/QN Vorn.vst3"
cp -R "$bundle" "$dest/"
echo "installed: $dest/QN Vorn.vst3"
