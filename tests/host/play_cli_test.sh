#!/usr/bin/env bash
# retrace play as a process, under SDL's dummy video and disk audio drivers: what it gives
# the sound device is vgm2wav's render of the same logs, sample for sample; its errors are
# one line each, and none playable is exit 2.
#   play_cli_test.sh RETRACE RETRACE_TOOL
set -euo pipefail
retrace=$(realpath "$1")
tool=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk ASAN_OPTIONS=detect_leaks=0
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# A log of two chips, each keyed at its own pitch, with a loop that keys them afresh, as
# bytes a VGM 1.51 file holds.
python3 - <<'EOF'
import struct
def tone(chip, c, f):
    cmd = 0x5A if chip == 0 else 0xAA
    op = c % 3 + 8 * (c // 3) + 3
    return bytes([cmd, 0x20 + op, 0x21, cmd, 0x40 + op, 0, cmd, 0x60 + op, 0xF0,
                  cmd, 0xA0 + c, f, cmd, 0xB0 + c, 0x32])
def wait(n):
    return bytes([0x61, n & 0xFF, n >> 8])
intro = tone(0, 0, 0x80) + tone(1, 4, 0x60) + wait(22050)
loop = bytes([0x5A, 0xB0, 0x12, 0xAA, 0xB4, 0x12]) + wait(3) + tone(0, 0, 0x90) + \
       tone(1, 4, 0x70) + wait(20000)
data = intro + loop + b'\x66'
header = bytearray(0x80)
header[0:4] = b'Vgm '
struct.pack_into('<I', header, 0x08, 0x151)
struct.pack_into('<I', header, 0x34, 0x80 - 0x34)
struct.pack_into('<I', header, 0x50, 3579545 | 1 << 30)
struct.pack_into('<I', header, 0x1C, 0x80 + len(intro) - 0x1C)
struct.pack_into('<I', header, 0x20, 20003)
struct.pack_into('<I', header, 0x04, 0x80 + len(data) - 4)
open('two.vgm', 'wb').write(bytes(header) + data)
EOF
"$tool" record -q --seconds 1.5 --vgm one.vgm

# The samples of a WAV, or of the disk driver's raw file (left-right frames), one per line;
# a mono WAV given as two sides. Runs of silence are dropped from both: the device plays
# silence of its own before the sound starts and wherever the host falls behind.
samples() {
    python3 - "$@" <<'EOF'
import struct, sys
kind, path = sys.argv[1], sys.argv[2]
raw = open(path, 'rb').read()
if kind == 'wav':
    at = raw.find(b'fmt ')
    channels = struct.unpack_from('<H', raw, at + 10)[0]
    at = raw.find(b'data')
    size = struct.unpack_from('<I', raw, at + 4)[0]
    values = struct.unpack_from('<%dh' % (size // 2), raw, at + 8)
    if channels == 1:
        values = [v for v in values for _ in (0, 1)]
else:
    values = struct.unpack('<%dh' % (len(raw) // 2), raw)
frames = [(values[i], values[i + 1]) for i in range(0, len(values) - 1, 2)]
for left, right in frames:
    if left or right:
        print(left, right)
EOF
}

# Plays what is named as retrace play does, and checks the device's sound against
# vgm2wav's render of each log it names, in turn: expect_exact WHAT OPTIONS NAMED LOG...
expect_exact() {
    local what=$1 options=$2 named=$3
    shift 3
    rm -f expected
    for log in "$@"; do
        # shellcheck disable=SC2086
        "$tool" vgm2wav -q $options "$log" "$log.wav"
        samples wav "$log.wav" >>expected
    done
    # shellcheck disable=SC2086
    SDL_DISKAUDIOFILE=device.raw "$retrace" play $options "$named" 2>err || fail "$what: exit $?"
    [ ! -s err ] || fail "$what: said $(cat err)"
    samples raw device.raw >played
    [ -s expected ] || fail "$what: vgm2wav rendered silence"
    cmp -s expected played || fail "$what: the device was given other samples than vgm2wav's" \
        "($(wc -l <played) sounding frames against $(wc -l <expected))"
}

expect_exact "the recorder's log" "" one.vgm one.vgm
expect_exact "two chips, looped and faded" "--loops 2 --fade 0.5" two.vgm two.vgm
# A playlist plays gaplessly, and its names are taken from its own folder.
mkdir list
printf '#EXTM3U\n../one.vgm\n\n# and then\n../two.vgm\n' >list/both.m3u
expect_exact "a playlist" "--loops 1 --fade 0" list/both.m3u one.vgm two.vgm

# Each log that cannot be played is one line naming it, and the next plays.
printf 'not a log' >bad.vgm
SDL_DISKAUDIOFILE=device.raw "$retrace" play missing.vgm bad.vgm one.vgm 2>err ||
    fail "a playable log among bad ones: exit $?"
[ "$(wc -l <err)" = 2 ] || fail "two bad logs, not two lines: $(cat err)"
grep -q 'missing.vgm' err && grep -q 'bad.vgm: not a VGM file' err || fail "unnamed: $(cat err)"
# None playable: exit 2.
code=0
SDL_DISKAUDIOFILE=device.raw "$retrace" play missing.vgm bad.vgm 2>err || code=$?
[ "$code" = 2 ] || fail "nothing playable: exit $code, not 2"
grep -q 'none of the logs could be played' err || fail "nothing playable, said: $(cat err)"
code=0
"$retrace" play --loops 0 one.vgm 2>err || code=$?
[ "$code" = 2 ] && grep -q -- '--loops must be 1 or more' err || fail "--loops 0: exit $code, $(cat err)"
"$retrace" play --help >help || fail "play --help: exit $?"
grep -q 'Left, Right' help || fail "play --help names no keys"

exit $failed
