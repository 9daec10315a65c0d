#!/usr/bin/env bash
# The layers test against includes that break the layers, planted one at a time in a copy
# of the tree: each must fail it, naming the file. The tree itself must pass.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${1:-$here/../src}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$here/layers_test.sh" "$src" || { echo "the tree itself breaks the layers"; exit 1; }

failed=0
while IFS='|' read -r file include why; do
    rm -rf "$scratch/src"
    cp -r "$src" "$scratch/src"
    echo "#include $include" >>"$scratch/src/$file"
    if out=$("$here/layers_test.sh" "$scratch/src" 2>&1); then
        echo "not refused: $include in $file ($why)"
        failed=1
    elif [[ $out != *"$file"* ]]; then
        echo "refused without naming $file: $out"
        failed=1
    fi
done <<'PLANTED'
machine/opl2/synth.cpp|"machine/pc.h"|the synthesizer sees the PC
display/screen.cpp|"../machine/clock.h"|a path relative to the file
data/module.cpp|"display/screen.h"|the data sees the display above it
host/run/keys.cpp|"host/tools/recorder.h"|the run sees a tool
host/formats/wav_writer.cpp|<SDL.h>|the window's library outside the window
PLANTED
exit $failed
