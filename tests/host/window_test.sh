#!/usr/bin/env bash
# retrace in a real window, on a virtual X server: it shows the picture, Esc ends it with
# code 0 within a second, and so does closing the window; its sound reaches the device.
# Without a display it says so in one line; without sound, in one line, and runs on. The
# window's own keys: F12 saves the recorder's screenshot, Pause stops the virtual PC and
# its sound, M mutes, F11 and Alt+Enter make it full screen (under a bare X server, with no
# window manager to ask, too, and with no gap in the sound), F1 shows the inspector's
# panel, the number row mutes and solos the chip's channels; the picture is the one the
# window has always drawn, at any size. And its command line.
# usage: window_test.sh CASE
#   CASE: esc, close, sound, silent, nodisplay, screenshot, pause, mute, picture-WxH,
#         fullscreen, fullscreen-bare, inspector, channels, options or message
# The programs come from the environment: RETRACE, RETRACE_TOOL, CLOSE_WINDOW and
# PICTURE_CHECK. Every wait is for a state, with room for a loaded machine.
set -euo pipefail
case=$1

for tool in Xvfb xdotool ffmpeg xprop evilwm; do
    command -v "$tool" >/dev/null || { echo "window test needs $tool (tools/install-deps test)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid="" wm_pid="" retrace_pid="" window=""
cleanup() {
    [ -n "$retrace_pid" ] && kill -9 "$retrace_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/stderr" ] && sed 's/^/  retrace: /' "$work/stderr" >&2
    exit 1
}

# until SECONDS COMMAND...: polls COMMAND until it succeeds; false after SECONDS.
until_true() {
    local tries=$(($1 * 20)); shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.05; done
    return 1
}

start_display() {
    # A display number of our own: -displayfd has the server pick a free one. -noreset: the
    # server would otherwise start afresh whenever its last client leaves, between checks.
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    until_true 10 test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$work/display")"
}

start_window_manager() {
    evilwm -fn fixed >/dev/null 2>&1 &
    wm_pid=$!
    until_true 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        fail "the window manager did not start"
}

# start_retrace ARGS...: in $work/run, the sound going to $work/sound.raw.
start_retrace() {
    mkdir -p "$work/run"
    (cd "$work/run" && exec "$RETRACE" "$@") >"$work/stdout" 2>"$work/stderr" &
    retrace_pid=$!
    # Only a shown window: retrace keeps its window hidden until the renderer is settled,
    # and SDL may replace it before then.
    has_window() {
        window=$(xdotool search --onlyvisible --name "${window_name:-^retrace\$}" 2>/dev/null | head -1) &&
            [ -n "$window" ]
    }
    until_true 20 has_window || fail "no window titled retrace appeared"
}

title_is() { [[ "$(xdotool getwindowname "$window" 2>/dev/null)" =~ $1 ]]; }
# wait_title REGEX: until the title bar matches.
wait_title() {
    until_true 20 title_is "$1" || fail "the title is \"$(xdotool getwindowname "$window")\", not /$1/"
}

key() {
    xdotool windowfocus --sync "$window"
    xdotool key "$@"
}

# screenshot NUMBER: F12, and the file it says it saved.
screenshot() {
    local name
    name=$(printf 'retrace-%04d.png' "$1")
    key F12
    wait_title "saved $name"
    [ -s "$work/run/$name" ] || fail "the title says $name, which is not there"
}

# grab FILE: the window's pixels as rgb24.
grab() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
        -frames:v 1 -f rawvideo -pix_fmt rgb24 -y "$1"
}

sound_size() { stat -c %s "$work/sound.raw"; }
# sound_between FROM TO: the non-zero bytes the device played in that stretch of the file,
# less 16 KiB at either end for the driver's buffering.
sound_between() {
    local from=$(($1 + 16384)) to=$(($2 - 16384))
    [ "$to" -gt "$from" ] || fail "too little sound to look at ($1 to $2)"
    # Each reader takes all it is given: no SIGPIPE to fail the pipe.
    head -c "$to" "$work/sound.raw" | tail -c +"$((from + 1))" | tr -d '\0' | wc -c
}

# longest_silence FROM TO: the longest run of zero samples the device played in that
# stretch of the file.
longest_silence() {
    head -c "$2" "$work/sound.raw" | tail -c +"$(($1 + 1))" | od -An -v -td2 -w2 |
        awk '{ if ($1 == 0) { if (++run > most) most = run } else run = 0 } END { print most + 0 }'
}

# expect_silence FROM TO WHEN, expect_sound FROM TO WHEN: what the device played then.
expect_silence() {
    local heard
    heard=$(sound_between "$1" "$2")
    echo "non-zero sound bytes $3: $heard of $(($2 - $1 - 32768))"
    [ "$heard" = 0 ] || fail "sound played $3"
}
expect_sound() {
    local heard
    heard=$(sound_between "$1" "$2")
    echo "non-zero sound bytes $3: $heard"
    [ "$heard" -gt 1000 ] || fail "no sound $3"
}

# The waits until exit are measured from START.
waited_exit() {
    local start=$1
    until_true 4 sh -c "! kill -0 $retrace_pid 2>/dev/null" || fail "retrace still runs 4 s later"
    local code=0
    wait "$retrace_pid" || code=$?
    retrace_pid=""
    local elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
    [ "$code" = 0 ] || fail "exit code $code"
    [ "$elapsed" -le 1000 ] || fail "took $elapsed ms to end"
    echo "ended with code 0 after $elapsed ms"
}

press_escape() {
    key --clearmodifiers Escape
    waited_exit "$(date +%s%N)"
}

if [ "$case" = nodisplay ]; then
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$RETRACE" >"$work/stdout" 2>"$work/stderr" || code=$?
    [ "$code" = 1 ] || fail "exit code $code without a display"
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "not one line on standard error"
    grep -q "retrace-tool record" "$work/stderr" || fail "no pointer to retrace-tool record"
    cat "$work/stderr"
    exit 0
fi

if [ "$case" = options ]; then
    # The command line needs no display: none is given, so that a run that got past its
    # options would end with 1.
    unset DISPLAY WAYLAND_DISPLAY
    # expect CODE ARGS...
    expect() {
        local want=$1 code=0; shift
        "$RETRACE" "$@" >"$work/stdout" 2>"$work/stderr" || code=$?
        [ "$code" = "$want" ] || fail "retrace $* gave $code, not $want"
        echo "ok: retrace $* -> $code $(head -1 "$work/stderr")"
    }
    expect 0 --help
    for word in Esc F11 Alt+Enter F12 retrace-NNNN.png Pause "  M  " "--module FILE" \
                "--message FILE" "--version"; do
        grep -qF -- "$word" "$work/stdout" || fail "--help does not mention $word"
    done
    long=$(awk 'length($0) > 80' "$work/stdout")
    [ -z "$long" ] || fail "--help has lines over 80 columns: $long"
    [ -s "$work/stderr" ] && fail "--help wrote to standard error"
    expect 0 --version
    grep -qE '^retrace [0-9]+\.[0-9]+' "$work/stdout" || fail "--version says $(cat "$work/stdout")"
    expect 2 --bogus
    # Numbers are decimal, as the help gives them.
    expect 2 play --loops 0x2 "$work/missing.vgm"
    grep -q "not a decimal number" "$work/stderr" || fail "play --loops 0x2 was not refused as hex"
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "bad usage is not one line"
    expect 2 --module "$work/missing.bin"
    grep -q missing.bin "$work/stderr" || fail "the error does not name the file"
    head -c 300 /dev/urandom >"$work/noise.bin"
    expect 2 --module "$work/noise.bin"
    grep -q "noise.bin is not a valid module" "$work/stderr" || fail "a bad module is not named"
    head -c 801 /dev/zero | tr '\0' a >"$work/long.txt"  # 800 characters at most
    expect 2 --message "$work/long.txt"
    grep -q "long.txt is not a valid message" "$work/stderr" || fail "a bad message is not named"
    # Valid inputs get as far as the display.
    "$RETRACE_TOOL" dump-data "$work/data"
    echo hello >"$work/hello.txt"
    expect 1 --module "$work/data/module.bin" --message "$work/hello.txt"
    grep -q "no display" "$work/stderr" || fail "valid inputs did not reach the window"
    exit 0
fi

start_display
[ "$case" = fullscreen ] && start_window_manager
if [ "$case" = silent ]; then
    export SDL_AUDIODRIVER=no-such-driver
else
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
fi

case $case in
esc)
    start_retrace
    sleep 1.5
    # The picture: most of the window's pixels show the background, DAC (63, 45, 63).
    grab "$work/shot.rgb"
    total=$(($(stat -c %s "$work/shot.rgb") / 3))
    background=$(od -An -v -tx1 -w3 "$work/shot.rgb" | grep -c ' ff b6 ff$' || true)
    echo "background pixels: $background of $total"
    [ $((background * 100 / total)) -ge 30 ] || fail "the window does not show the picture"
    press_escape
    ;;
close | silent)
    start_retrace
    sleep 1.5
    start=$(date +%s%N)
    "$CLOSE_WINDOW" "$window"
    waited_exit "$start"
    ;;
sound)
    start_retrace
    sleep 3.5
    start=$(date +%s%N)
    kill -TERM "$retrace_pid"
    waited_exit "$start"
    # The disk driver writes what the device played: not silence.
    [ -s "$work/sound.raw" ] || fail "no sound was written"
    expect_sound 0 "$(sound_size)" "in the run"
    ;;
screenshot)
    # A file of that name is there already: it stays, and the next number is taken.
    mkdir -p "$work/run"
    echo "not ours" >"$work/run/retrace-0001.png"
    start_retrace
    sleep 1.5
    screenshot 2
    [ "$(cat "$work/run/retrace-0001.png")" = "not ours" ] || fail "retrace-0001.png was replaced"
    leftovers=$(ls "$work/run" | grep -v '^retrace-000[12]\.png$' || true)
    [ -z "$leftovers" ] || fail "left beside the screenshot: $leftovers"
    "$RETRACE_TOOL" record --seconds 1 --screenshot "0.5:$work/recorded.png"
    "$PICTURE_CHECK" format "$work/run/retrace-0002.png" "$work/recorded.png" ||
        fail "the screenshot is not in the recorder's format"
    # The title tells of it for two seconds, then is itself again.
    wait_title '^retrace$'
    press_escape
    ;;
pause)
    start_retrace
    sleep 1.5
    key Pause
    wait_title '^retrace \(paused\)'
    sleep 0.5
    paused_from=$(sound_size)
    screenshot 1
    sleep 1
    screenshot 2
    paused_to=$(sound_size)
    cmp -s "$work/run/retrace-0001.png" "$work/run/retrace-0002.png" ||
        fail "the picture changed while paused"
    expect_silence "$paused_from" "$paused_to" "while paused"
    key Pause
    wait_title '^retrace(: saved retrace-0002.png)?$'
    resumed_from=$(sound_size)
    sleep 1.5
    screenshot 3
    cmp -s "$work/run/retrace-0002.png" "$work/run/retrace-0003.png" &&
        fail "the picture stands still after the second Pause"
    expect_sound "$resumed_from" "$(sound_size)" "after the second Pause"
    # Esc ends a paused demo too.
    key Pause
    wait_title '^retrace \(paused\)'
    press_escape
    ;;
mute)
    start_retrace
    sleep 1.5
    key m
    wait_title '^retrace \(muted\)$'
    sleep 0.5
    muted_from=$(sound_size)
    sleep 1.5
    expect_silence "$muted_from" "$(sound_size)" "while muted"
    key m
    wait_title '^retrace$'
    from=$(sound_size)
    sleep 1.5
    expect_sound "$from" "$(sound_size)" "after the second M"
    press_escape
    ;;
picture-*)
    size=${case#picture-}
    start_retrace
    xdotool windowsize "$window" "${size%x*}" "${size#*x}"
    has_size() { xdotool getwindowgeometry "$window" | grep -q "Geometry: $size"; }
    until_true 20 has_size || fail "the window did not take the size $size"
    sleep 1
    key Pause
    wait_title '^retrace \(paused\)'
    sleep 0.5
    grab "$work/grab.rgb"
    screenshot 1
    "$PICTURE_CHECK" window "$work/run/retrace-0001.png" "$work/grab.rgb" "${size%x*}" "${size#*x}" ||
        fail "the window does not show the picture as it should"
    press_escape
    ;;
fullscreen | fullscreen-bare)
    start_retrace
    sleep 1.5
    # A bare X server has no window manager to keep the sound waiting for: the song plays
    # on through every change (its own rests are far shorter than 40 ms). A window manager
    # may take its time on a loaded machine, so there the sound is not timed.
    check_sound() {
        [ "$case" = fullscreen-bare ] || return 0
        local silence
        silence=$(longest_silence "$1" "$(sound_size)")
        echo "longest silence as the window changed: $silence samples"
        [ "$silence" -lt 2000 ] || fail "the sound stopped for $silence samples as the window changed"
    }
    for toggle in F11 alt+Return; do
        from=$(sound_size)
        key "$toggle"
        is_full() { xdotool getwindowgeometry "$window" | grep -q "Geometry: 1280x1024"; }
        until_true 20 is_full || fail "$toggle did not make the window full screen"
        # Still 4:3 and sharp: 1280 x 960 between bars.
        sleep 1
        check_sound "$from"
        key Pause
        wait_title '^retrace \(paused\)'
        sleep 0.5
        grab "$work/grab.rgb"
        rm -f "$work/run/retrace-0001.png"
        screenshot 1
        "$PICTURE_CHECK" window "$work/run/retrace-0001.png" "$work/grab.rgb" 1280 1024 ||
            fail "the full-screen picture is not as it should be"
        key Pause
        sleep 0.5
        from=$(sound_size)
        key "$toggle"
        is_windowed() { xdotool getwindowgeometry "$window" | grep -q "Geometry: 960x720"; }
        until_true 20 is_windowed || fail "a second $toggle did not give the window back"
        sleep 1
        check_sound "$from"
        echo "ok: $toggle"
    done
    press_escape
    ;;
player-keys)
    # A key held down acts once, as in the demo's window: F12 held for a second and a half,
    # past the display's repeat delay, saves one screenshot. Only the seeks go on.
    "$RETRACE_TOOL" record -q --seconds 3 --vgm "$work/a.vgm"
    window_name='^retrace play' start_retrace play "$work/a.vgm"
    xdotool windowfocus --sync "$window"
    xdotool keydown F12
    sleep 1.5
    xdotool keyup F12
    until_true 5 test -s "$work/run/retrace-0001.png" || fail "F12 saved no screenshot"
    sleep 0.5
    saved=$(find "$work/run" -name 'retrace-*.png' | wc -l)
    [ "$saved" = 1 ] || fail "F12 held saved $saved screenshots"
    press_escape
    ;;
inspector)
    # F1 shows the panel beside the picture, widening the window as far as the screen
    # lets it (1,280): the panel at its own size, 800 x 600, at the right, centred; the
    # picture 4:3 in what is left. Its pixels are those of the recorder's --inspect, which
    # F12 now saves. F1 again shows the registers; a third time, no panel.
    start_retrace
    sleep 1.5
    key F1
    is_wide() { xdotool getwindowgeometry "$window" | grep -q "Geometry: 1280x720"; }
    until_true 20 is_wide || fail "F1 did not widen the window to 1280 x 720"
    sleep 1
    key Pause
    wait_title '^retrace \(paused\)'
    sleep 0.5
    grab "$work/live.rgb"
    screenshot 1
    "$PICTURE_CHECK" panel "$work/run/retrace-0001.png" "$work/live.rgb" 1280 720 480 60 ||
        fail "the window's panel is not the recorder's"
    key F1
    sleep 0.5
    grab "$work/registers.rgb"
    screenshot 2
    "$PICTURE_CHECK" panel "$work/run/retrace-0002.png" "$work/registers.rgb" 1280 720 480 60 ||
        fail "the window's register page is not the recorder's"
    cmp -s "$work/live.rgb" "$work/registers.rgb" && fail "the second F1 changed nothing"
    key F1
    is_narrow() { xdotool getwindowgeometry "$window" | grep -q "Geometry: 960x720"; }
    until_true 20 is_narrow || fail "the third F1 did not give the window its width back"
    press_escape
    ;;
channels)
    # Shift+9 hears channel 9 alone, which the song never plays: silence, and the title
    # says so; 0 hears every channel again; 2 mutes channel 2.
    start_retrace
    sleep 1.5
    key shift+9
    wait_title '^retrace \(solo 9\)$'
    sleep 0.5
    from=$(sound_size)
    sleep 1.5
    expect_silence "$from" "$(sound_size)" "with channel 9 alone"
    key 0
    wait_title '^retrace$'
    from=$(sound_size)
    sleep 1.5
    expect_sound "$from" "$(sound_size)" "with every channel"
    key 2
    wait_title '^retrace \(muted 2\)$'
    key 3
    wait_title '^retrace \(muted 2 3\)$'
    press_escape
    ;;
message)
    # A message of spaces: nothing is typed over the cube; the program's own is.
    echo "                                        " >"$work/blank.txt"
    for message in blank own; do
        if [ "$message" = blank ]; then start_retrace --message "$work/blank.txt"; else start_retrace; fi
        sleep 3
        key Pause
        wait_title '^retrace \(paused\)'
        screenshot 1
        if "$PICTURE_CHECK" text "$work/run/retrace-0001.png"; then shows=own; else shows=blank; fi
        [ "$shows" = "$message" ] || fail "with the $message message, the window shows $shows"
        press_escape
        rm -rf "$work/run"
    done
    ;;
*) fail "unknown case $case" ;;
esac
[ -s "$work/stdout" ] && fail "retrace printed: $(cat "$work/stdout")"
if [ "$case" = silent ]; then
    [ "$(wc -l <"$work/stderr")" = 1 ] && grep -q "running silent" "$work/stderr" ||
        fail "no sound device is not one warning line"
    cat "$work/stderr"
elif [ -s "$work/stderr" ]; then
    fail "retrace wrote to standard error"
fi
exit 0
