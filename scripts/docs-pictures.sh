#!/usr/bin/env bash
# Runs the picture tests whose pictures the README shows and copies those PNGs into docs/images/.
# Needs the build of scripts/run-tests.sh (build/); builds what changed first. Fails when a test
# fails, a picture is missing or one is 200 KB or larger.
#   scripts/docs-pictures.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
images="$root/docs/images"

if [ ! -f "$build/build.ninja" ]; then
    echo "no build in $build: run scripts/run-tests.sh first" >&2
    exit 1
fi

# The test that writes a picture, the picture it writes beside the test executables and its name in docs/images.
pictures=(
    "ChainEditorPicture.RendersTheWindowStates                                embedded-eq.png             chain-window.png"
    "EqThroughHost.TheChainWindowShowsTheFocusedEqsEditor                     chain-eq-embedded.png       eq-in-chain.png"
    "CompEditorPicture.EmbeddedInTheChainEditorLitAndDimmed                   comp-embedded-in-chain.png  comp-in-chain.png"
    "DeEssPartsPicture.RendersTheEditorInsideTheChain                         deess-embedded-in-chain.png deess-in-chain.png"
    "GateEditorPicture.RendersTheChainEditorWithTheGateFocused                gate-in-chain.png           gate-in-chain.png"
    "LimitEditorPicture.RendersTheChainEditorWithTheLimiterFocused            limit-editor-in-chain.png   limit-in-chain.png"
    "ColorEditorPicture.RendersTheChainEditorWithTheColorFocusedWhileItSaturates color-in-chain.png       color-in-chain.png"
)

tests=()
for row in "${pictures[@]}"; do
    read -r test _ _ <<<"$row"
    tests+=("$test")
done

cmake --build "$build"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
(cd "$build" && "$root/scripts/virtual-display.sh" ctest --output-on-failure -R "$pattern")

mkdir -p "$images"
for row in "${pictures[@]}"; do
    read -r test written name <<<"$row"
    source="$build/tests/$written"

    if [ ! -f "$source" ]; then
        echo "$test wrote no $written" >&2
        exit 1
    fi

    size=$(stat -c %s "$source")
    if [ "$size" -ge 204800 ]; then
        echo "$written is $size bytes: a picture in docs/images must stay under 200 KB" >&2
        exit 1
    fi

    cp "$source" "$images/$name"
    echo "docs/images/$name  ($size bytes, from $test)"
done
