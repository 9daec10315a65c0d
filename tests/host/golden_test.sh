#!/usr/bin/env bash
# The recorder's outputs for the first five seconds (each chip channel's sound among them),
# its sound on to 12 s (past the chip's first envelope timer wrap, at 10.2 s), the picture
# at 12 s with the inspector's panel beside it, and the module and message the program carries,
# pinned by their SHA-256 digests in golden.sha256: a change of behaviour anywhere,
# program, data, virtual PC or writers, shows here as the output it changed. A change that is meant to alter an output updates the digests:
#   tests/host/golden_test.sh build/retrace-tool --update
# and the commit says why they changed.
set -euo pipefail
export LC_ALL=C

tool=$(realpath "$1")
golden="$(cd "$(dirname "$0")" && pwd)/golden.sha256"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work"
"$tool" record --seconds 5 --wav a.wav --vgm a.vgm --trace a.trace --frames frames --channels channels
"$tool" record -q --seconds 12 --wav long.wav
"$tool" record -q --seconds 13 --inspect --screenshot 12:inspected.png
"$tool" dump-data data
# The frames as one digest: that of the listing of every file's digest, in name order.
{
    sha256sum a.wav long.wav a.vgm a.trace inspected.png data/module.bin data/message.bin
    for listed in frames channels; do
        echo "$(cd "$listed" && sha256sum -- * | sha256sum | cut -d' ' -f1)  $listed"
    done
} > actual

if [[ ${2:-} == --update ]]; then
    {
        echo "# SHA-256 of each output of 'record --seconds 5' (frames, channels: of their"
        echo "# files' digests), of 'record --seconds 12 --wav' (long.wav), of the --inspect"
        echo "# screenshot at 12 s (inspected.png) and of 'dump-data';"
        echo "# regenerate with tests/host/golden_test.sh build/retrace-tool --update"
        cat actual
    } > "$golden"
    echo "updated $golden"
    exit 0
fi

if ! diff <(grep -v '^#' "$golden") actual > /dev/null; then
    while read -r digest name; do
        grep -qx "$digest  $name" "$golden" || echo "changed: $name (now $digest)"
    done < actual
    echo "if the change is meant, regenerate: tests/host/golden_test.sh build/retrace-tool --update"
    exit 1
fi
