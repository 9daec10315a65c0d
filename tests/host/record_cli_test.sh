#!/usr/bin/env bash
# retrace-tool record as a process: exit codes, one line on standard error for each error,
# nothing on it when it is not a terminal, and --help naming every output.
# usage: record_cli_test.sh RETRACE_TOOL
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect CODE ARGS...: runs the tool, checks its exit code and that stderr holds one line
# (or none, for code 0).
expect() {
    local want=$1; shift
    "$tool" record "$@" >"$work/out" 2>"$work/err"
    local code=$? lines
    lines=$(wc -l <"$work/err")
    if [ "$code" != "$want" ]; then
        echo "FAIL: record $* gave $code, not $want"; failures=$((failures + 1))
    elif [ "$want" = 0 ] && [ "$lines" != 0 ]; then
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
for option in --seconds --wav --vgm --frames --screenshot --video --trace; do
    grep -q -- "$option" <<<"$help" || { echo "FAIL: --help does not name $option"; failures=$((failures + 1)); }
done
exit $((failures > 0))
