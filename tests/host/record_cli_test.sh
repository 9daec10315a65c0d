#!/usr/bin/env bash
# retrace-tool record as a process: exit codes, one line on standard error for each error,
# nothing on it but the files written when it is not a terminal, and --help naming every
# output.
# usage: record_cli_test.sh RETRACE_TOOL
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect CODE ARGS...: runs the tool, checks its exit code and that stderr holds one line
# (or only the files written, for code 0).
expect() {
    local want=$1; shift
    "$tool" record "$@" >"$work/out" 2>"$work/err"
    local code=$? lines
    lines=$(wc -l <"$work/err")
    if [ "$code" != "$want" ]; then
        echo "FAIL: record $* gave $code, not $want"; failures=$((failures + 1))
    elif [ "$want" = 0 ] && grep -qv '^wrote ' "$work/err"; then
        echo "FAIL: record $* wrote to stderr: $(cat "$work/err")"; failures=$((failures + 1))
    elif [ "$want" != 0 ] && [ "$lines" != 1 ]; then
        echo "FAIL: record $* wrote $lines lines to stderr:"; cat "$work/err"; failures=$((failures + 1))
    else
        echo "ok: record $* -> $code $(cat "$work/err")"
    fi
}

expect 0 --seconds 0.5 --wav "$work/a.wav" --screenshot "0.2:$work/shot.png"
[ -s "$work/a.wav" ] && [ -s "$work/shot.png" ] || { echo "FAIL: outputs missing"; failures=$((failures + 1)); }
expect 2 --bogus
expect 2 --seconds minus
expect 2 --seconds -3
expect 2 --screenshot "nonsense"
expect 2 --seconds 1 --screenshot "2:$work/late.png"
expect 1 --seconds 0.5 --vgm "$work/missing/dir/a.vgm"

# The options that shape an output, out of their range or without their output.
for args in "--loops 0" "--loops two" "--seconds 5 --loops 2" "--rate 1000 --wav $work/r.wav" \
    "--rate 44100" "--fade 2" "--fade -1 --wav $work/f.wav" "--seconds 1 --fade 2 --wav $work/f.wav" \
    "--frames-scale 3x3 --frames $work/fs" "--frames-scale 5x6" "--video $work/a.mov" \
    "--video-fps 0 --video $work/a.mp4" "--video-fps 90 --video $work/a.mp4" "--video-fps 60"; do
    # shellcheck disable=SC2086 # the words are the arguments
    expect 2 $args
done

# A sample rate other than the chip's, from record and from vgm2wav: the WAV says it.
wav_rate() { od -An -t u4 -j 24 -N 4 "$1" | tr -d ' '; }
expect 0 --seconds 0.5 --rate 44100 --fade 0.2 --wav "$work/r.wav" --vgm "$work/r.vgm"
[ "$(wav_rate "$work/r.wav")" = 44100 ] || { echo "FAIL: --rate 44100 wrote $(wav_rate "$work/r.wav") Hz"; failures=$((failures + 1)); }
for rate in 48000 22050; do
    "$tool" vgm2wav --rate "$rate" "$work/r.vgm" "$work/v$rate.wav" 2>"$work/err"
    if [ $? != 0 ] || [ "$(wav_rate "$work/v$rate.wav")" != "$rate" ]; then
        echo "FAIL: vgm2wav --rate $rate: $(cat "$work/err")"; failures=$((failures + 1))
    fi
done
"$tool" vgm2wav --rate 100 "$work/r.vgm" "$work/bad.wav" 2>"$work/err"
code=$?
if [ "$code" != 2 ] || [ -e "$work/bad.wav" ]; then
    echo "FAIL: vgm2wav --rate 100 gave $code"; failures=$((failures + 1))
fi

# SIGTERM in the middle of a long recording: a failure of the host, and nothing left.
mkdir "$work/term"
"$tool" record --seconds 3600 --wav "$work/term/a.wav" --frames "$work/term/frames" \
    2>"$work/err" &
pid=$!
sleep 0.5
kill -TERM "$pid"
code=0
wait "$pid" || code=$?
if [ "$code" != 1 ] || [ "$(wc -l <"$work/err")" != 1 ] || [ -n "$(ls -A "$work/term")" ]; then
    echo "FAIL: SIGTERM gave $code, stderr: $(cat "$work/err"), left: $(ls -A "$work/term")"
    failures=$((failures + 1))
else
    echo "ok: SIGTERM -> $code $(cat "$work/err")"
fi

# SIGTERM after the run, while ffmpeg (here one that takes its time) finishes the video.
mkdir "$work/bin" "$work/late"
printf '#!/bin/sh\ncat <&3 >/dev/null & cat <&4 >/dev/null; wait; sleep 2\n' >"$work/bin/ffmpeg"
chmod +x "$work/bin/ffmpeg"
PATH="$work/bin:$PATH" "$tool" record --seconds 0.5 --video "$work/late/a.mp4" 2>"$work/err" &
pid=$!
sleep 1
kill -TERM "$pid"
code=0
wait "$pid" || code=$?
if [ "$code" != 1 ] || [ "$(wc -l <"$work/err")" != 1 ] || [ -n "$(ls -A "$work/late")" ]; then
    echo "FAIL: SIGTERM while finishing gave $code, stderr: $(cat "$work/err"), left: $(ls -A "$work/late")"
    failures=$((failures + 1))
else
    echo "ok: SIGTERM while finishing -> $code $(cat "$work/err")"
fi

leftovers=$(find "$work" -name '*.part-*' | wc -l)
[ "$leftovers" = 0 ] || { echo "FAIL: $leftovers partial files left"; failures=$((failures + 1)); }

help=$("$tool" record --help)
for option in --seconds --loops --wav --rate --fade --vgm --frames --frames-scale --screenshot \
    --video --video-fps --trace; do
    grep -q -- "$option" <<<"$help" || { echo "FAIL: --help does not name $option"; failures=$((failures + 1)); }
done
exit $((failures > 0))
