#!/usr/bin/env bash
# Input files named on the command line, as a user names them wrongly: both programs give
# exit code 2 and one line on standard error naming the file, and leave the input as it was.
# usage: inputs_cli_test.sh RETRACE_TOOL RETRACE
set -uo pipefail
tool=$1
retrace=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect CODE NAME PROGRAM ARGS...: the exit code, and for an error one line naming NAME.
expect() {
    local want=$1 name=$2; shift 2
    "$@" >"$work/out" 2>"$work/err"
    local code=$?
    if [ "$code" != "$want" ]; then
        fail "$* gave $code, not $want: $(cat "$work/err")"
    elif [ "$want" != 0 ] && { [ "$(wc -l <"$work/err")" != 1 ] || ! grep -qF "$name" "$work/err"; }; then
        fail "$* did not say what was wrong with $name in one line:"; cat "$work/err"
    else
        echo "ok: ${*#"$work/"} -> $code $(cat "$work/err")"
    fi
}

mkdir "$work/adir"
for input in "$work/adir" "$work/missing"; do
    expect 2 "$input" "$tool" vgm2wav "$input" "$work/o.wav"
    expect 2 "$input" "$tool" check-module "$input"
    expect 2 "$input" "$tool" compile-song "$input" -o "$work/o.bin"
    expect 2 "$input" "$tool" record --seconds 0.1 --module "$input" --wav "$work/out.wav"
    expect 2 "$input" "$tool" record --seconds 0.1 --message "$input" --wav "$work/out.wav"
    expect 2 "$input" "$retrace" --module "$input"
    expect 2 "$input" "$retrace" --message "$input"
done

# vgm2wav on what is no log, or far too much of one: refused from the first bytes or the
# size, without reading on.
expect 2 /dev/zero "$tool" vgm2wav /dev/zero "$work/o.wav"
truncate -s 3G "$work/zeros.vgm"
expect 2 zeros.vgm "$tool" vgm2wav "$work/zeros.vgm" "$work/o.wav"
expect 0 "" "$tool" record --seconds 0.5 --vgm "$work/a.vgm"
cp "$work/a.vgm" "$work/huge.vgm" && truncate -s 3G "$work/huge.vgm"
expect 2 "huge.vgm: larger than a YM3812 log can be (the limit is 1 GiB" \
    "$tool" vgm2wav "$work/huge.vgm" "$work/o.wav"
[ -e "$work/o.wav" ] && fail "a refused log left o.wav"

# The output named as the input, by any path: bad usage, and the log stays.
ln -s a.vgm "$work/link.vgm"
ln "$work/a.vgm" "$work/hard.vgm"
cp "$work/a.vgm" "$work/copy.vgm"
for out in "$work/a.vgm" "$work/./a.vgm" "$work/link.vgm" "$work/hard.vgm"; do
    expect 2 "$out" "$tool" vgm2wav "$work/a.vgm" "$out"
done
cmp -s "$work/a.vgm" "$work/copy.vgm" || fail "vgm2wav changed its input"

# A gzipped log renders as the log itself does.
expect 0 "" "$tool" vgm2wav "$work/a.vgm" "$work/a.wav"
gzip -c "$work/a.vgm" >"$work/a.vgz"
expect 0 "" "$tool" vgm2wav "$work/a.vgz" "$work/z.wav"
cmp -s "$work/a.wav" "$work/z.wav" || fail "the gzipped log rendered differently"

# "-" is standard input wherever a file is read, as it is standard output among the outputs:
# the same result as the file, and errors that name it as such.
"$tool" dump-data -q "$work/data"
expect 0 "" "$tool" vgm2wav - "$work/stdin.wav" <"$work/a.vgm"
cmp -s "$work/a.wav" "$work/stdin.wav" || fail "vgm2wav - rendered differently"
gzip -c "$work/a.vgm" | "$tool" vgm2wav -q - "$work/piped.wav" || fail "vgm2wav - from a pipe of a .vgz"
cmp -s "$work/a.wav" "$work/piped.wav" || fail "vgm2wav - from a pipe rendered differently"
expect 0 "" "$tool" compile-song -q - -o "$work/stdin.bin" <"$work/data/song.txt"
cmp -s "$work/data/module.bin" "$work/stdin.bin" || fail "compile-song - built another module"
expect 0 "" "$tool" check-module - <"$work/data/module.bin"
expect 0 "" "$tool" record -q --seconds 0.5 --module - --wav "$work/module.wav" <"$work/data/module.bin"
expect 0 "" "$tool" record -q --seconds 0.5 --wav "$work/own.wav"
cmp -s "$work/module.wav" "$work/own.wav" || fail "--module - played another song"
# Read from standard input, written to standard output: two streams, not one name twice.
expect 0 "" "$tool" record -q --seconds 0.5 --module - --wav - <"$work/data/module.bin"
cmp -s "$work/out" "$work/own.wav" || fail "--module - --wav - wrote another sound"
echo hello >"$work/hello.txt"
expect 0 "" "$tool" record -q --seconds 0.5 --message - --wav "$work/m.wav" <"$work/hello.txt"
expect 2 "standard input" "$tool" vgm2wav - "$work/o.wav" <"$work/hello.txt"
expect 2 "standard input" "$tool" record --seconds 0.1 --stats --module - --message - <"$work/hello.txt"
# Checkers that list the mistakes: the first line names standard input.
"$tool" check-module - <"$work/hello.txt" >/dev/null 2>"$work/err"
code=$?
[ "$code" = 2 ] && head -1 "$work/err" | grep -q "^standard input" || fail "check-module - gave $code: $(head -3 "$work/err")"
"$retrace" --message - <"$work/data/module.bin" 2>"$work/err"
code=$?
[ "$code" = 2 ] && head -1 "$work/err" | grep -q "standard input is not a valid message" ||
    fail "retrace --message - gave $code: $(head -3 "$work/err")"

[ "$failures" = 0 ] && echo "all passed"
exit "$((failures > 0))"
