#!/usr/bin/env bash
# Every figure the performance goals name, from an optimised build tree, as one Markdown
# table with the machine it ran on:
#   bench/table.sh [BUILD_DIR=build] [WEB_DIR=build/web]
# QUICK=1 leaves out the hour-long recording whose peak memory is measured (a minute or
# more). Google Benchmark cases give the medians of three runs; whole processes the
# median of three wall-clock timings.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
web=${2:-build/web}
tool="$build/retrace-tool"
[ -x "$tool" ] || { echo "no $tool: make build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
row() { rows+=("| $1 | $2 | $3 |"); }

# The median real time of one Google Benchmark case, in its own unit: "12.3 us".
case_time() {
    local binary=$1 name=$2
    [ -x "$binary" ] || { echo "n/a"; return; }
    "$binary" --benchmark_filter="^$name\$" --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, -v want="\"${name}_median\"" '$1 == want {
                t = $3; unit = $5
                if (unit == "ns" && t >= 1000) { t /= 1000; unit = "us" }
                printf "%.3g %s\n", t, unit; found = 1
            }
            END { if (!found) print "n/a" }'
}

# The median of three wall-clock timings of a command, in seconds.
wall() {
    local times=()
    for _ in 1 2 3; do
        rm -rf "$work/out"
        mkdir -p "$work/out"
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        times+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}
realtime() { awk -v s="$1" -v v="$2" 'BEGIN { printf "%.3g s, %.0fx real time", s, v / s }'; }

row "320 x 200 frame from the planes (BM_Snapshot)" "$(case_time "$build/bench/page_bench" BM_Snapshot)" "at most 10 us"
row "one drawn page through the virtual PC (BM_DrawnPage)" "$(case_time "$build/bench/page_bench" BM_DrawnPage)" "at most 25 us"
# opl2_bench renders an eighth of a second a round.
synth() {
    case_time "$build/bench/opl2_bench" "render/$1" |
        awk '$2 == "ms" { printf "%.0fx real time\n", 125 / $1; next } { print }'
}
row "synthesizer, 9 busy channels (render/9)" "$(synth 9)" ""
row "synthesizer, 4 busy channels (render/4)" "$(synth 4)" ""
row "synthesizer, 9 busy channels, each voice's samples made too (render_voices/9)" "$(case_time "$build/bench/opl2_bench" render_voices/9 |
    awk '$2 == "ms" { printf "%.0fx real time\n", 125 / $1; next } { print }')" ""
row "the inspector's panel drawn, live page / registers (BM_Panel)" "$(case_time "$build/bench/front_end_bench" BM_Panel/0) / $(case_time "$build/bench/front_end_bench" BM_Panel/1)" "a small part of a frame's 14 ms"
row "one frame as PNG (BM_FramePng)" "$(case_time "$build/bench/front_end_bench" BM_FramePng)" ""

t=$(wall "$tool" record --seconds 60 --wav "$work/out/a.wav")
row "\`record --seconds 60 --wav\`" "$(realtime "$t" 60)" "at least 300x"
cores=$(nproc)
t=$(wall "$tool" record --seconds 60 --frames "$work/out/frames")
row "\`record --seconds 60 --frames\`, $cores cores" "$(realtime "$t" 60)" "at least 60x on 8 or more cores"
if [ "$cores" -ge 2 ] && command -v taskset >/dev/null; then
    t=$(wall taskset -c 0,1 "$tool" record --seconds 60 --frames "$work/out/frames")
    row "\`record --seconds 60 --frames\`, 2 cores (taskset -c 0,1)" "$(realtime "$t" 60)" "never slower than before"
fi

# The player's seeks on a busy 10-minute log, the slowest of each kind.
if [ -x "$build/bench/seek_times" ] && [ -x "$build/bench/busy_song" ]; then
    "$build/bench/busy_song" "$work/busy600.vgm" 9 600
    read -r on back home ahead < <("$build/bench/seek_times" "$work/busy600.vgm")
    row "\`retrace play\`, 9 busy channels, 10 min: seek on 30 s into what has not been played" "$on ms" "at most 100 ms"
    row "the same, seek back 5 s / to the start / on 30 s where the look ahead has been" "$back / $home / $ahead ms" "at most 100 ms"
fi

window() {
    [ -x "$here/window_cpu.sh" ] || { echo "n/a"; return; }
    local mode=$1
    shift
    "$here/window_cpu.sh" "$build" "$mode" 10 "$@" 2>/dev/null | sed -n 's/^[^:]*: \([0-9.]*%\) of a core.*/\1 of a core/p' |
        grep . || echo "n/a"
}
row "the window, \`SDL_VIDEODRIVER=dummy\`, over 10 s" "$(window dummy)" "at most 8%"
row "the window under Xvfb, the renderer left to SDL, over 10 s" "$(window xvfb)" "at most 40%"
row "the same with the inspector shown (\`--inspect\`), 1,280 x 720" "$(window xvfb --inspect)" ""
if [ -s "$work/busy600.vgm" ]; then
    row "\`retrace play\` of the busy log, \`SDL_VIDEODRIVER=dummy\`, over 10 s" "$(window dummy play "$work/busy600.vgm")" ""
    row "\`retrace play\` of the busy log under Xvfb, over 10 s" "$(window xvfb play "$work/busy600.vgm")" ""
fi

# The page in headless Chromium (bench/page_cpu.mjs), where it and the browser are there.
if [ -f "$web/index.html" ] && [ -x /usr/bin/chromium ] && [ -d "$here/../tests/web/node_modules" ]; then
    node "$here/page_cpu.mjs" "$web" 10 >"$work/page" 2>/dev/null || true
    node "$here/page_cpu.mjs" "$web" 10 inspect >"$work/page-inspect" 2>/dev/null || true
else
    : >"$work/page"
    : >"$work/page-inspect"
fi
page() { awk -v key="$1: " 'index($0, key) == 1 { print substr($0, length(key) + 1) }' "$work/${2:-page}" | grep . || echo "n/a"; }
page_cpu() { page "$1" "${2:-page}" | sed 's/ of a core over.*//'; }
row "the page at 1280 x 720, Chromium's renderer and GPU process, over 10 s" "$(page_cpu '1280 x 720 x 1')" "at most 12%"
row "the page at 1920 x 1080 x 2, Chromium's renderer and GPU process, over 10 s" "$(page_cpu '1920 x 1080 x 2')" "at most 30%"
row "the same with the inspector shown (\`?inspect\`), 1280 x 720" "$(page_cpu '1280 x 720 x 1' page-inspect)" ""
row "the same with the inspector shown, 1920 x 1080 x 2" "$(page_cpu '1920 x 1080 x 2' page-inspect)" ""
row "the page \`?unpaced\`" "$(page unpaced)" "at least 200x"
row "the page's first visit through \`make serve-web\`" "$(page 'first visit')" "at most 90,000 bytes"
row "the page's start screen at 1.5 Mbit/s, 150 ms latency" "$(page 'start screen at 1.5 Mbit/s, 150 ms latency')" "within 0.8 s"
row "the start screen's still of the picture, on the same link" "$(page 'still at 1.5 Mbit/s, 150 ms latency')" ""

if [ "${QUICK:-0}" = 1 ]; then
    row "peak memory of \`record --seconds 3600 --vgm --wav\`" "left out (QUICK=1)" "at most 16 MiB, flat in the length"
else
    /usr/bin/time -f %M -o "$work/rss" \
        "$tool" record --seconds 3600 --vgm "$work/x.vgm" --wav "$work/y.wav" >/dev/null 2>&1
    row "peak memory of \`record --seconds 3600 --vgm --wav\`" "$(awk '{ printf "%.1f MiB", $1 / 1024 }' "$work/rss")" "at most 16 MiB, flat in the length"
fi

model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
echo "On $model, $cores cores, $(uname -sr), load average $load at the start:"
echo
echo "| What | Figure | Goal |"
echo "|---|---|---|"
printf '%s\n' "${rows[@]}"
