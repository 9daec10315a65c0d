#!/usr/bin/env bash
# record --stats over thirty seconds: it writes no file of its own, and its figures are
# those of the clock: every frame of the VGA's timing, every sample of the chip's, the
# timer at the module's rate. Asking for outputs as well changes none of them.
# usage: stats_cli_test.sh RETRACE_TOOL
set -uo pipefail
tool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=stats_figures.sh
source "$(dirname "$0")/stats_figures.sh"

seconds=30
mkdir "$work/run"
(cd "$work/run" && "$tool" record --seconds "$seconds" --stats) >"$work/stats" 2>"$work/err" ||
    fail "record --stats: $(cat "$work/err")"
[ -z "$(ls -A "$work/run")" ] || fail "record --stats wrote $(ls -A "$work/run")"
[ -s "$work/err" ] && fail "record --stats wrote to stderr: $(cat "$work/err")"
cat "$work/stats"

check_figures "$work/stats" "$seconds"

# The same run, into files: the same figures but the memory.
(cd "$work/run" && "$tool" record --seconds "$seconds" --stats --vgm a.vgm --wav a.wav) \
    >"$work/stats2" 2>"$work/err" || fail "record --stats --vgm --wav: $(cat "$work/err")"
[ -s "$work/run/a.vgm" ] && [ -s "$work/run/a.wav" ] || fail "--stats with outputs wrote $(ls -A "$work/run")"
diff <(grep -v peak_rss_kib "$work/stats") <(grep -v peak_rss_kib "$work/stats2") >/dev/null ||
    fail "outputs changed the figures: $(tr '\n' ' ' <"$work/stats2")"

# The figures would end a file written to standard output: that is bad usage.
"$tool" record --seconds 0.1 --stats --wav - >"$work/out" 2>"$work/err"
code=$?
[ "$code" = 2 ] && [ ! -s "$work/out" ] ||
    fail "--stats --wav - gave $code, $(wc -c <"$work/out") bytes: $(cat "$work/err")"

# Standard output that cannot be written is an error, not lost figures.
if [ -w /dev/full ]; then
    "$tool" record --seconds 0.1 --stats >/dev/full 2>"$work/err"
    code=$?
    [ "$code" = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] ||
        fail "--stats into a full device gave $code: $(cat "$work/err")"
fi

[ "$failures" = 0 ] && echo "all passed"
exit "$((failures > 0))"
