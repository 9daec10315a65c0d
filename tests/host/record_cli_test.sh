#!/usr/bin/env bash
# retrace-tool record as a process: exit codes, one line on standard error for each error,
# nothing on it but the files written when it is not a terminal, and --help naming every
# output.
# usage: record_cli_test.sh RETRACE_TOOL
# shellcheck disable=SC2317 # the interrupt cases' states are called by name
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

# Numbers are decimal, as the help gives them: not 0x10, which the C library reads as 16.
for args in "--seconds 0x10" "--seconds ' 1'" "--loops 0x2" "--rate 0xAC44 --wav $work/r.wav" \
    "--fade 0x1 --wav $work/r.wav" "--video-fps 0x3C --video $work/a.mp4" "--screenshot 0x1:$work/s.png"; do
    eval "expect 2 $args"
done
expect 0 --seconds .25e1 -q --screenshot "1.5:$work/s.png"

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
for rate in 100 0xBB80; do
    "$tool" vgm2wav --rate "$rate" "$work/r.vgm" "$work/bad.wav" 2>"$work/err"
    code=$?
    if [ "$code" != 2 ] || [ -e "$work/bad.wav" ]; then
        echo "FAIL: vgm2wav --rate $rate gave $code"; failures=$((failures + 1))
    fi
done

# Interrupts. Each case starts the tool as a job of its own process group, as a terminal's
# foreground job is, waits for a state it can see rather than for a time, signals it (the
# group, as Ctrl-C at a terminal does, for SIGINT) and checks the exit code, the one line on
# standard error, that nothing is left in the case's directory and that no ffmpeg is left.
# Every wait is bounded generously, for a loaded machine and a sanitized build.
limit=120

# until SECONDS COMMAND...: true once COMMAND succeeds, false if it has not within SECONDS.
until_true() {
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 -- "$1" 2>/dev/null; }
# proc_stat PID N: the Nth field of the process's stat after its name: 1 its state, 3 its group.
proc_stat() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f"$2"; }
sleeping() { [ "$(proc_stat "$1" 1)" = S ]; }
has_png() { compgen -G "$1/*.png" >/dev/null; }
ffmpeg_of() {
    local child
    for child in $(cat "/proc/$1/task/"*/children 2>/dev/null); do
        [ "$(cat "/proc/$child/comm" 2>/dev/null)" = ffmpeg ] && echo "$child"
    done
}
has_ffmpeg() { [ -n "$(ffmpeg_of "$1")" ]; }

# A stand-in for ffmpeg: notes its process id and group in DIR/ffmpeg, then runs BODY.
fake_ffmpeg() {
    local bin=$1 dir=$2 body=$3
    mkdir -p "$bin"
    printf '#!/bin/sh\necho $$ $(sed "s/.*) //" /proc/$$/stat | cut -d" " -f3) >%s/ffmpeg\n%s\n' \
        "$dir" "$body" >"$bin/ffmpeg"
    chmod +x "$bin/ffmpeg"
}

# interrupt NAME CODE LINE SIGNALS STATE ARGS...: a case as above. The tool's directory is
# $work/NAME; STATE is a command, given the tool's process id, that is true once the case's
# moment has come; the signals (such as "INT INT") are sent to the tool's process group
# for INT, to the tool for any other; LINE is what its one line on standard error holds.
interrupt() {
    local name=$1 want=$2 line=$3 signals=$4 state=$5; shift 5
    local dir=$work/$name pid code=0 ffmpeg="" group="" problem="" signal
    set -m
    "$@" 2>"$dir.err" &
    pid=$!
    set +m
    if ! until_true "$limit" "$state" "$pid"; then
        problem="never came to the state for the signal"
    else
        if [ -s "$dir/ffmpeg" ]; then
            read -r ffmpeg group <"$dir/ffmpeg"
        elif has_ffmpeg "$pid"; then
            ffmpeg=$(ffmpeg_of "$pid")
            group=$(proc_stat "$ffmpeg" 3)
        fi
        for signal in $signals; do
            if [ "$signal" = NONE ]; then :
            elif [ "$signal" = INT ]; then kill -INT -- "-$pid"; else kill "-$signal" "$pid"; fi
        done
        until_true "$limit" gone "$pid" || problem="still running $limit s after the signal"
    fi
    alive "$pid" && kill -KILL "$pid"
    wait "$pid" || code=$?
    if [ -n "$ffmpeg" ]; then
        # ffmpeg has a group of its own, and it and what it started are gone with the tool.
        if [ "$group" = "$pid" ]; then problem="ffmpeg in the tool's process group"; fi
        if ! gone "-$ffmpeg" || ! gone "$ffmpeg"; then
            problem="ffmpeg $ffmpeg left running"; kill -KILL -- "-$ffmpeg" "$ffmpeg" 2>/dev/null
        fi
    fi
    rm -f "$dir/ffmpeg"
    if [ -z "$problem" ] && [ "$code" != "$want" ]; then problem="exit code $code, not $want"; fi
    if [ -z "$problem" ] && { [ "$(wc -l <"$dir.err")" != 1 ] || ! grep -q -- "$line" "$dir.err"; }; then
        problem="stderr is not one line with \"$line\""
    fi
    if [ -z "$problem" ] && [ -n "$(ls -A "$dir")" ]; then problem="left: $(ls -A "$dir")"; fi
    if [ -n "$problem" ]; then
        echo "FAIL: $name: $problem; stderr: $(cat "$dir.err")"; failures=$((failures + 1))
    else
        echo "ok: $name -> $code $(cat "$dir.err")"
    fi
}

# During the run: once the first frame is written, then every signal, and two at once (the
# second must not end the tool before its clean-up).
for sigs in "INT 130 interrupted" "INT-INT 130 interrupted" "TERM 143 SIGTERM" \
    "HUP 129 SIGHUP"; do
    read -r sig code line <<<"$sigs"
    dir=$work/run-$sig
    mkdir "$dir"
    first_frame() { has_png "$dir/frames.part-$1"; }
    interrupt "run-$sig" "$code" "$line" "${sig//-/ }" first_frame \
        "$tool" record --seconds 3600 --wav "$dir/a.wav" --vgm "$dir/a.vgm" --frames "$dir/frames"
done

# vgm2wav too, on a log of one YM3812 write and 59 minutes of waits (an hour would be told
# of first), once the WAV is begun.
u32() {
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) \
        $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
waits=2400 # of 65,535 samples at 44,100 Hz each
{
    printf 'Vgm '; u32 $((0x80 + 3 + 3 * waits + 1 - 4)); u32 0x151; u32 0; u32 0; u32 0
    u32 $((waits * 65535)); for _ in 1 2 3 4 5 6; do u32 0; done; u32 $((0x80 - 0x34))
    for _ in 1 2 3 4 5 6; do u32 0; done; u32 3579545; for _ in $(seq 11); do u32 0; done
    printf '\x5a\x20\x01'; for _ in $(seq "$waits"); do printf '\x61\xff\xff'; done; printf '\x66'
} >"$work/hour.vgm"
dir=$work/vgm2wav
mkdir "$dir"
wav_begun() { [ -e "$dir/o.wav.part-$1" ]; }
interrupt vgm2wav 130 interrupted INT wav_begun "$tool" vgm2wav "$work/hour.vgm" "$dir/o.wav"

# A signal ignored by whoever started the tool (nohup does so for SIGHUP) stays ignored: the
# Ctrl-C after it is what ends the run.
dir=$work/run-nohup
mkdir "$dir"
interrupt run-nohup 130 interrupted "HUP INT" first_frame \
    bash -c 'trap "" HUP; exec "$0" "$@"' "$tool" record --seconds 3600 --frames "$dir/frames"

# An ffmpeg that never reads: once the tool sleeps, it is in the wait for the pipe, and the
# wait must see the interrupt.
dir=$work/stuck
mkdir "$dir"
fake_ffmpeg "$work/stuck-bin" "$dir" 'exec sleep 600'
stuck() { [ -s "$dir/ffmpeg" ] && sleeping "$1"; }
PATH="$work/stuck-bin:$PATH" interrupt stuck 130 interrupted INT stuck \
    "$tool" record --seconds 3600 --video "$dir/a.mp4"

# While finishing: the stand-in ffmpeg has read both its inputs to their end, which the tool
# closes only once the run is over, and would then take its time over the file.
for sigs in "INT 130 interrupted" "TERM 143 SIGTERM" "INT-INT 130 interrupted"; do
    read -r sig code line <<<"$sigs"
    dir=$work/finishing-$sig
    mkdir "$dir"
    fake_ffmpeg "$work/finishing-bin" "$dir" \
        "cat <&3 >/dev/null & cat <&4 >/dev/null; wait; : >$work/finishing; exec sleep 600"
    rm -f "$work/finishing"
    finishing() { [ -e "$work/finishing" ]; }
    PATH="$work/finishing-bin:$PATH" interrupt "finishing-$sig" "$code" "$line" "${sig//-/ }" \
        finishing "$tool" record --seconds 0.5 --video "$dir/a.mp4"
done

# ffmpeg that fails and stays, not reading, as it does on a full disk: its first line, and
# ffmpeg ended. No signal is sent (NONE is none).
dir=$work/ffmpeg-fails
mkdir "$dir"
fake_ffmpeg "$work/fails-bin" "$dir" \
    'printf "[mp4 @ 0x1] " >&2; sleep 0.2; echo "av_interleaved_write_frame(): No space left on device" >&2; echo "Conversion failed!" >&2; exec sleep 600'
started() { [ -s "$dir/ffmpeg" ]; }
PATH="$work/fails-bin:$PATH" interrupt ffmpeg-fails 1 \
    "a.mp4: ffmpeg failed: \[mp4 @ 0x1\] av_interleaved_write_frame(): No space left on device$" \
    NONE started "$tool" record --seconds 3600 --video "$dir/a.mp4"

if command -v ffmpeg >/dev/null; then
    # The real ffmpeg, at Ctrl-C once it has written some of the file.
    dir=$work/video
    mkdir "$dir"
    encoding() { has_ffmpeg "$1" && [ -s "$dir/a.mkv.part-$1" ]; }
    interrupt video 130 interrupted INT encoding "$tool" record --seconds 3600 --video "$dir/a.mkv"
    # And on a full disk, where a user namespace lets us mount a small one.
    if unshare -rm true 2>/dev/null; then
        mkdir "$work/full"
        unshare -rm sh -c 'mount -t tmpfs -o size=300k tmpfs "$1" || exit 99
            timeout -k 5 "$3" "$2" record --seconds 30 --video "$1/a.mkv"; code=$?; ls -A "$1"; exit $code' \
            sh "$work/full" "$tool" "$limit" >"$work/full.left" 2>"$work/full.err"
        code=$?
        if [ "$code" != 1 ] || [ "$(wc -l <"$work/full.err")" != 1 ] || [ -s "$work/full.left" ] ||
            ! grep -q "a.mkv: ffmpeg failed: .*No space left on device" "$work/full.err"; then
            echo "FAIL: full disk gave $code: $(cat "$work/full.err")"; failures=$((failures + 1))
        else
            echo "ok: full disk -> $code $(cat "$work/full.err")"
        fi
    else
        echo "skipped: a full disk (no user namespaces here)"
    fi
fi

leftovers=$(find "$work" -name '*.part-*' | wc -l)
[ "$leftovers" = 0 ] || { echo "FAIL: $leftovers partial files left"; failures=$((failures + 1)); }

help=$("$tool" record --help)
for option in --seconds --loops --wav --rate --fade --vgm --frames --frames-scale --screenshot \
    --video --video-fps --trace; do
    grep -q -- "$option" <<<"$help" || { echo "FAIL: --help does not name $option"; failures=$((failures + 1)); }
done
exit $((failures > 0))
