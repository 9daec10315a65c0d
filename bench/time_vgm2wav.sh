#!/bin/sh
# Whole-process timing of retrace-tool vgm2wav on busy song-like logs (9 and 4 channels),
# from an optimised build tree: bench/time_vgm2wav.sh [BUILD_DIR=build] [SECONDS=120]
set -eu
build=${1:-build}
seconds=${2:-120}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for channels in 9 4; do
    "$build/bench/busy_song" "$work/busy-$channels.vgm" "$channels" "$seconds"
    start=$(date +%s.%N)
    "$build/retrace-tool" vgm2wav "$work/busy-$channels.vgm" "$work/busy-$channels.wav"
    end=$(date +%s.%N)
    echo "$channels channels, $seconds s of sound: $(echo "$end - $start" | bc) s," \
         "$(echo "scale=1; $seconds / ($end - $start)" | bc)x real time"
done
