#!/usr/bin/env bash
# Whole-process timing of the window front end: the share of one core that build/retrace
# takes (every thread: the program, SDL's audio thread, the renderer's), over a stretch
# of the demo after it has settled.
#   bench/window_cpu.sh [BUILD_DIR=build] [MODE=dummy] [SECONDS=10] [ARGUMENT...]
# The arguments go to build/retrace: "play LOG.vgm" measures the player instead.
# MODE: dummy  SDL_VIDEODRIVER=dummy, nothing drawn anywhere
#       xvfb   a virtual X server, the renderer left to SDL (Mesa's software OpenGL
#              where there is no GPU)
#       xvfb-opengl  the same with SDL's OpenGL renderer, whatever draws it
# The sound goes to SDL's dummy driver in every mode. Prints one line:
#   MODE: NN.N% of a core over S s (user U s, system Y s)
# and, under Xvfb, what the X server itself took meanwhile to put the pictures on its
# screen (a real display's server and compositor have the same to do).
set -euo pipefail
build=${1:-build}
mode=${2:-dummy}
seconds=${3:-10}
shift $(($# < 3 ? $# : 3))
retrace="$build/retrace"
[ -x "$retrace" ] || { echo "no $retrace: make build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid="" retrace_pid=""
cleanup() {
    [ -n "$retrace_pid" ] && kill -9 "$retrace_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export SDL_AUDIODRIVER=dummy
case $mode in
dummy) export SDL_VIDEODRIVER=dummy ;;
xvfb | xvfb-opengl)
    command -v Xvfb >/dev/null || { echo "needs Xvfb" >&2; exit 1; }
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(cat "$work/display")"
    unset SDL_VIDEODRIVER
    [ "$mode" = xvfb-opengl ] && export SDL_RENDER_DRIVER=opengl
    ;;
*) echo "unknown mode $mode (dummy, xvfb or xvfb-opengl)" >&2; exit 2 ;;
esac

"$retrace" "$@" >/dev/null 2>"$work/stderr" &
retrace_pid=$!

# Clock ticks of user and system time of a whole process, its threads included.
ticks() { awk '{ print $14, $15 }' "/proc/$1/stat"; }
now() { date +%s%N; }

sleep 2  # start-up: the window, the renderer, the sound device
kill -0 "$retrace_pid" 2>/dev/null || { cat "$work/stderr" >&2; exit 1; }
read -r user0 system0 < <(ticks "$retrace_pid")
[ -n "$xvfb_pid" ] && read -r server_user0 server_system0 < <(ticks "$xvfb_pid")
start=$(now)
sleep "$seconds"
read -r user1 system1 < <(ticks "$retrace_pid")
[ -n "$xvfb_pid" ] && read -r server_user1 server_system1 < <(ticks "$xvfb_pid")
end=$(now)
kill -TERM "$retrace_pid"
wait "$retrace_pid" || true
retrace_pid=""

hz=$(getconf CLK_TCK)
share() { awk -v t="$1" -v hz="$hz" -v ns=$((end - start)) 'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'; }
awk -v u=$((user1 - user0)) -v s=$((system1 - system0)) -v hz="$hz" -v ns=$((end - start)) \
    -v mode="$mode" -v cpu="$(share $((user1 - user0 + system1 - system0)))" 'BEGIN {
    printf "%s: %s%% of a core over %.1f s (user %.2f s, system %.2f s)", mode, cpu, ns / 1e9,
           u / hz, s / hz
}'
if [ -n "$xvfb_pid" ]; then
    echo "; the X server $(share $((server_user1 - server_user0 + server_system1 - server_system0)))%"
else
    echo
fi
