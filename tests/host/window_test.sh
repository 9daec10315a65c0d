#!/usr/bin/env bash
# retrace in a real window, on a virtual X server: it shows the picture, Esc ends it with
# code 0 within a second, and so does closing the window; its sound reaches the device.
# Without a display it says so in one line; without sound, in one line, and runs on.
# usage: window_test.sh RETRACE CLOSE_WINDOW CASE
#   (CASE: esc, close, sound, silent or nodisplay)
set -euo pipefail
retrace=$1 close_window=$2 case=$3

for tool in Xvfb xdotool ffmpeg; do
    command -v "$tool" >/dev/null || { echo "window test needs $tool (tools/install-deps test)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid="" retrace_pid=""
cleanup() {
    [ -n "$retrace_pid" ] && kill -9 "$retrace_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -s "$work/stderr" ] && sed 's/^/  retrace: /' "$work/stderr"; exit 1; }

if [ "$case" = nodisplay ]; then
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$retrace" >"$work/stdout" 2>"$work/stderr" || code=$?
    [ "$code" = 1 ] || fail "exit code $code without a display"
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "not one line on standard error"
    grep -q "retrace-tool record" "$work/stderr" || fail "no pointer to retrace-tool record"
    cat "$work/stderr"
    exit 0
fi

# A display number of our own: -displayfd has the server pick a free one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

if [ "$case" = silent ]; then
    export SDL_AUDIODRIVER=no-such-driver
else
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
fi
"$retrace" >"$work/stdout" 2>"$work/stderr" &
retrace_pid=$!

window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^retrace$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.05
done
[ -n "$window" ] || fail "no window titled retrace appeared"
sleep 1.5

# The waits until exit are measured from here.
waited_exit() {
    local start=$1
    for _ in $(seq 200); do
        kill -0 "$retrace_pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -0 "$retrace_pid" 2>/dev/null && fail "retrace still runs 4 s later"
    local code=0
    wait "$retrace_pid" || code=$?
    retrace_pid=""
    local elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
    [ "$code" = 0 ] || fail "exit code $code"
    [ "$elapsed" -le 1000 ] || fail "took $elapsed ms to end"
    echo "ended with code 0 after $elapsed ms"
}

case $case in
esc)
    # The picture: most of the window's pixels show the background, DAC (63, 45, 63).
    eval "$(xdotool getwindowgeometry --shell "$window")"
    ffmpeg -loglevel error -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
        -frames:v 1 -f rawvideo -pix_fmt rgb24 "$work/shot.rgb"
    total=$((WIDTH * HEIGHT))
    background=$(od -An -v -tx1 -w3 "$work/shot.rgb" | grep -c ' ff b6 ff$' || true)
    echo "background pixels: $background of $total"
    [ $((background * 100 / total)) -ge 30 ] || fail "the window does not show the picture"
    xdotool windowfocus --sync "$window"
    start=$(date +%s%N)
    xdotool key Escape
    waited_exit "$start"
    ;;
close | silent)
    start=$(date +%s%N)
    "$close_window" "$window"
    waited_exit "$start"
    ;;
sound)
    sleep 2
    start=$(date +%s%N)
    kill -TERM "$retrace_pid"
    waited_exit "$start"
    # The disk driver writes what the device played: not silence.
    [ -s "$work/sound.raw" ] || fail "no sound was written"
    nonzero=$(od -An -v -tx1 "$work/sound.raw" | tr ' ' '\n' | grep -cv '^\(00\|\)$' || true)
    echo "non-zero sound bytes: $nonzero"
    [ "$nonzero" -gt 1000 ] || fail "the sound is silent"
    ;;
esac
[ -s "$work/stdout" ] && fail "retrace printed: $(cat "$work/stdout")"
if [ "$case" = silent ]; then
    [ "$(wc -l <"$work/stderr")" = 1 ] && grep -q "running silent" "$work/stderr" ||
        fail "no sound device is not one warning line"
    cat "$work/stderr"
fi
exit 0
