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

[ "$failures" = 0 ] && echo "all passed"
exit "$((failures > 0))"
