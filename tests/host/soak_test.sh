#!/usr/bin/env bash
# make soak: an hour of the demo recorded to VGM and WAV, with its figures checked as the
# stats test checks thirty seconds', and its peak memory against ten minutes' of the same:
# nothing that the recorder holds may grow with the run's length.
# usage: soak_test.sh RETRACE_TOOL (a Release build: the memory goal is the optimised one's)
set -uo pipefail
tool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=stats_figures.sh
source "$(dirname "$0")/stats_figures.sh"

# Ten minutes against sixty: allocators and the outputs' buffers vary by some tens of KiB
# from run to run (about 100 KiB here), while a log kept whole grew by 10 KB a second:
# 30 MB over the fifty minutes. 512 KiB in fifty minutes is under 200 bytes a second.
readonly tolerance_kib=512
readonly limit_kib=$((16 * 1024))

for seconds in 600 3600; do
    echo "record --seconds $seconds --vgm --wav:"
    start=$(date +%s)
    "$tool" record --seconds "$seconds" --vgm "$work/x.vgm" --wav "$work/y.wav" --stats \
        >"$work/stats-$seconds" 2>"$work/err" || fail "record --seconds $seconds: $(cat "$work/err")"
    sed 's/^/  /' "$work/stats-$seconds"
    echo "  vgm_bytes $(stat -c %s "$work/x.vgm")"
    echo "  wav_bytes $(stat -c %s "$work/y.wav")"
    echo "  wall_seconds $(($(date +%s) - start))"
    check_figures "$work/stats-$seconds" "$seconds"
done

minute10=$(figure peak_rss_kib "$work/stats-600")
minute60=$(figure peak_rss_kib "$work/stats-3600")
echo "peak memory: $minute10 KiB at minute 10, $minute60 KiB at minute 60" \
    "(growth allowed: $tolerance_kib KiB; limit $limit_kib KiB)"
[ $((minute60 - minute10)) -le "$tolerance_kib" ] ||
    fail "peak memory grew by $((minute60 - minute10)) KiB from minute 10 to minute 60"
[ "$minute60" -le "$limit_kib" ] || fail "peak memory $minute60 KiB, above $limit_kib KiB"

[ "$failures" = 0 ] && echo "soak passed"
exit "$((failures > 0))"
