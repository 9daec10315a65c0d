#!/usr/bin/env bash
# retrace-tool compile-song as a process: the demo's own song, as dump-data hands it out,
# compiles back to the embedded module; a mistake is one line naming file, line and
# channel; nothing is ever left half written.
# usage: compile_song_cli_test.sh RETRACE_TOOL
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect CODE ARGS...: runs compile-song, checks its exit code and that stderr holds one
# line (none for code 0, with --quiet); the line is left in $work/err.
expect() {
    local want=$1; shift
    "$tool" compile-song "$@" >"$work/out" 2>"$work/err"
    local code=$? lines
    lines=$(wc -l <"$work/err")
    if [ "$code" != "$want" ]; then
        fail "compile-song $* gave $code, not $want: $(cat "$work/err")"
    elif [ "$want" = 0 ] && [ "$lines" != 0 ]; then
        fail "compile-song $* wrote to stderr: $(cat "$work/err")"
    elif [ "$want" != 0 ] && [ "$lines" != 1 ]; then
        fail "compile-song $* wrote $lines lines to stderr:"; cat "$work/err"
    else
        echo "ok: compile-song $* -> $code $(cat "$work/err")"
    fi
}

"$tool" dump-data "$work/demo" || fail "dump-data"
expect 0 "$work/demo/song.txt" -o "$work/song.bin" -q
cmp "$work/song.bin" "$work/demo/module.bin" || fail "the demo's song does not compile to its module"
"$tool" check-module >"$work/embedded.txt"
"$tool" check-module "$work/song.bin" >"$work/compiled.txt"
cmp "$work/embedded.txt" "$work/compiled.txt" || fail "check-module sees another song"
grep -q "^one pass: " "$work/compiled.txt" || fail "check-module said: $(cat "$work/compiled.txt")"

# One wrong note, in channel 1 of the intro's third row.
first_row=$(grep -n -m1 '^00 ' "$work/demo/song.txt" | cut -d: -f1)
line=$((first_row + 2))
awk -v n="$line" 'NR == n { sub(/C-4/, "H-4") } { print }' "$work/demo/song.txt" >"$work/bad.txt"
expect 2 "$work/bad.txt" -o "$work/bad.bin"
grep -q "^$work/bad.txt:$line: error: channel 1: \"H-4\" is not a note" "$work/err" ||
    fail "the mistake is not named by file, line and channel"
[ ! -e "$work/bad.bin" ] || fail "a bad song left a module"

expect 2 "$work/missing.txt" -o "$work/x.bin"
expect 2 "$work/demo/song.txt"  # no output named
cp "$work/demo/song.txt" "$work/same.txt"
expect 2 "$work/same.txt" -o "$work/same.txt"
cmp "$work/same.txt" "$work/demo/song.txt" || fail "the song was overwritten by its own module"
expect 1 "$work/demo/song.txt" -o "$work/no/such/dir/song.bin"
mkdir -p "$work/taken.bin/inside"
expect 1 "$work/demo/song.txt" -o "$work/taken.bin"

leftovers=$(find "$work" -name '*.part*' | wc -l)
[ "$leftovers" = 0 ] || fail "$leftovers partial files left"

help=$("$tool" compile-song --help)
for word in SONG.txt FILE Examples; do
    grep -q -- "$word" <<<"$help" || fail "--help does not say $word"
done
[ "$(grep -c "^  retrace-tool compile-song " <<<"$help")" -ge 2 ] || fail "--help gives fewer than two examples"
exit $((failures > 0))
