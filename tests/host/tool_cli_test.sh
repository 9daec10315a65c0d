#!/usr/bin/env bash
# retrace-tool's command line as a whole: --version, help that fits 80 columns and says
# what each value is, with examples; an unknown command named with the known ones; the
# files written listed on standard error unless --quiet; the progress line on a terminal.
# usage: tool_cli_test.sh RETRACE_TOOL RETRACE
set -uo pipefail
tool=$(realpath "$1")
retrace=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Both programs carry the project's one version.
version=$("$tool" --version) || fail "--version exited $?"
[[ "$version" =~ ^retrace-tool\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version says \"$version\""
[ "${version#retrace-tool }" = "$("$retrace" --version | sed 's/^retrace //')" ] ||
    fail "retrace-tool and retrace differ in version"

# Every command's help, and the top level's, within 80 columns, with no value left as
# CLI11's default "TEXT", and two examples or more of the command.
commands=$("$tool" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && /^  [a-z]/ { print $1 }')
[ "$(wc -w <<<"$commands")" -ge 5 ] || fail "--help lists the commands: $commands"
for command in "" $commands; do
    # shellcheck disable=SC2086 # no word for the top level
    help=$("$tool" $command --help) || fail "$command --help exited $?"
    wide=$(awk 'length > 80' <<<"$help")
    [ -z "$wide" ] || fail "${command:-the top level}'s help is wider than 80 columns:"$'\n'"$wide"
    grep -qw TEXT <<<"$help" && fail "${command:-the top level}'s help leaves a value as TEXT"
    examples=$(grep -c "^  retrace-tool " <<<"$help")
    [ "$examples" -ge 2 ] || fail "${command:-the top level}'s help gives $examples examples"
done
wide=$("$retrace" --help | awk 'length > 80')
[ -z "$wide" ] || fail "retrace --help is wider than 80 columns:"$'\n'"$wide"

# An unknown command is named, with every command there is; so is a missing one.
for args in "bogus" "bogus --help" ""; do
    # shellcheck disable=SC2086 # the words are the arguments
    "$tool" $args >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" = 2 ] && [ "$(wc -l <"$work/err")" = 1 ] && [ ! -s "$work/out" ] ||
        fail "\"$args\" gave $code: $(cat "$work/err")"
    for command in $commands; do
        grep -qw -- "$command" "$work/err" || fail "\"$args\" does not name $command: $(cat "$work/err")"
    done
done
grep -q '"bogus"' <("$tool" bogus 2>&1) || fail "the unknown command is not named"

# The files written, one line each on standard error, nothing on standard output; none
# with -q or --quiet.
cd "$work" || exit 1
"$tool" record --seconds 0.5 --wav a.wav --vgm a.vgm --screenshot 0.2:shot.png >out 2>err ||
    fail "record exited $?: $(cat err)"
[ ! -s out ] || fail "record wrote to standard output: $(cat out)"
sed -E 's/ \([0-9.]+ (bytes|kB|MB)\)$//' err >listed
printf 'wrote %s\n' a.wav a.vgm shot.png | cmp -s - listed || fail "record listed: $(cat err)"
"$tool" vgm2wav a.vgm -o b.wav 2>err && grep -qx 'wrote b.wav ([0-9.]* kB)' err ||
    fail "vgm2wav -o listed: $(cat err)"
"$tool" dump-data data 2>err && [ "$(grep -c '^wrote data/' err)" = 4 ] ||
    fail "dump-data listed: $(cat err)"
for args in "record -q --seconds 0.5 --wav q.wav" "record --quiet --seconds 0.5 --frames qf" \
    "vgm2wav -q a.vgm q.wav" "dump-data --quiet qd" "compile-song -q data/song.txt -o q.bin"; do
    rm -rf q.wav qf qd q.bin
    # shellcheck disable=SC2086 # the words are the arguments
    "$tool" $args >out 2>err
    code=$?
    [ "$code" = 0 ] && [ ! -s err ] && [ ! -s out ] || fail "$args gave $code: $(cat err out)"
done
[ -s q.bin ] || fail "compile-song -q wrote nothing"
"$tool" vgm2wav a.vgm c.wav -o d.wav 2>err
[ $? = 2 ] && [ ! -e c.wav ] && [ ! -e d.wav ] || fail "vgm2wav with OUT and -o: $(cat err)"

# On a terminal (script gives it one), long enough for the line to show: how far, how fast
# and how long is left, cleared before the list of files.
script -qec "\"$tool\" record --seconds 200 --vgm long.vgm" /dev/null </dev/null >tty ||
    fail "record on a terminal exited $?"
tr '\r' '\n' <tty >lines
grep -qE '^recording: [0-9.]+ of 200\.0 s \([0-9]+%\), [0-9.]+x real time, [0-9:]+ left' lines ||
    fail "no progress line on the terminal: $(head -c 300 lines)"
grep -q $'\e\\[Kwrote long.vgm (' tty || fail "the line is not cleared before the list"
exit $((failures > 0))
