#!/usr/bin/env bash
# Where retrace-tool's outputs land, seen from the shell: a device, a FIFO, standard output
# ("-", /dev/stdout) and a symbolic link's target are written and never replaced; a path
# that cannot be written fails before the run; a failure, however late, leaves none of the
# outputs and whatever was there before; and the error says why.
# usage: output_paths_test.sh RETRACE_TOOL
set -uo pipefail
tool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
same() { cmp -s "$1" "$2" || fail "$3: the bytes differ from a recording into a file"; }

record() { "$tool" record --seconds 0.5 "$@"; }
record --wav ref.wav --vgm ref.vgm || fail "the reference recording"
"$tool" vgm2wav ref.vgm ref-vgm2wav.wav || fail "the reference rendering"

# Standard output, as "-" and by name (a link of our own made as /dev/stdout is, and through
# /dev/fd), into a file and into a pipe. The system's names stay out of the test: run as
# root, a fault that replaced them would break the machine.
ln -s /proc/self/fd/1 stdout
record --wav - >stdout.wav || fail "--wav -"
same stdout.wav ref.wav "--wav -"
record --vgm - >stdout.vgm || fail "--vgm -"
same stdout.vgm ref.vgm "--vgm -"
record --wav stdout | cat >piped.wav || fail "--wav LINK-TO-STDOUT into a pipe"
same piped.wav ref.wav "--wav LINK-TO-STDOUT into a pipe"
echo "kept" >appended.wav
record --wav stdout >>appended.wav || fail "--wav LINK-TO-STDOUT appended to a file"
{ echo "kept"; cat ref.wav; } | cmp -s - appended.wav || fail "--wav LINK-TO-STDOUT replaced the file"
[ -L stdout ] || fail "the link to standard output was replaced"
record --vgm /dev/fd/1 >fd.vgm || fail "--vgm /dev/fd/1"
same fd.vgm ref.vgm "--vgm /dev/fd/1"
"$tool" vgm2wav ref.vgm - >stdout-vgm2wav.wav || fail "vgm2wav IN -"
same stdout-vgm2wav.wav ref-vgm2wav.wav "vgm2wav IN -"
# A reader that goes away asked for no more: the tool ends as a filter does, quietly and with
# the shell's status for SIGPIPE, and leaves none of its other outputs.
"$tool" record --seconds 12 --wav - --vgm gone.vgm 2>err | head -c 100 >/dev/null
code=${PIPESTATUS[0]}
[ "$code" = 141 ] && [ ! -s err ] || fail "a reader gone gave $code: $(cat err)"
[ -e gone.vgm ] && fail "gone.vgm was left after the reader went"
record --wav - --vgm stdout >/dev/null 2>err
[ $? = 2 ] || fail "two outputs to standard output were not refused: $(cat err)"

# A FIFO gets the whole file, and stays a FIFO.
mkfifo fifo
timeout 120 cat fifo >from-fifo.wav &
reader=$!
record --wav fifo || fail "--wav FIFO"
wait $reader
same from-fifo.wav ref.wav "--wav FIFO"
[ -p fifo ] || fail "the FIFO was replaced"

# A link is followed: the file it leads to is written, and the link stays.
mkdir sub
ln -s sub/target.wav link.wav
record --wav link.wav || fail "--wav LINK"
same sub/target.wav ref.wav "--wav LINK"
[ -L link.wav ] || fail "the link was replaced"
mkdir frames-here
ln -s frames-here frames-link
record --frames frames-link || fail "--frames LINK"
[ -L frames-link ] && [ -s frames-here/frames.tsv ] || fail "--frames LINK did not fill its directory"

# A character device stays one. Making one needs root; /dev/null itself is not ours.
if mknod mynull c 1 3 2>/dev/null; then
    record --wav mynull 2>err || fail "--wav DEVICE: $(cat err)"
    [ -c mynull ] || fail "the device was replaced by a regular file"
else
    echo "skipped: a device of our own (mknod needs root)"
fi

# A path that cannot be written fails at once, not after a day of recording.
for option in --wav --vgm --trace --video --screenshot; do
    dir=dir-$option.mp4
    mkdir "$dir"
    arg=$dir
    [ "$option" = --screenshot ] && arg=1:$dir
    timeout -k 10 120 "$tool" record --seconds 86400 "$option" "$arg" 2>err
    code=$?
    if [ $code != 1 ] || ! grep -q "Is a directory" err; then
        fail "$option DIRECTORY gave $code: $(cat err)"
    fi
done

# A failure while putting the outputs in place: the device, which cannot be taken back,
# goes last, and those placed before it are taken back; a file replaced is back as it was.
# As root the device is a copy of /dev/full, for the reason above.
full=/dev/full
mknod myfull c 1 7 2>/dev/null && full=myfull
echo "old" >old.vgm
record --frames frames --screenshot 0.2:shot.png --vgm old.vgm --trace trace.tsv \
    --wav "$full" 2>err
code=$?
[ $code = 1 ] && [ "$(cat err)" = "retrace-tool: cannot write $full: No space left on device" ] ||
    fail "--wav $full gave $code: $(cat err)"
[ "$(cat old.vgm)" = old ] || fail "the replaced VGM was not put back"
for output in frames shot.png trace.tsv; do
    [ -e "$output" ] && fail "$output was left after a failed run"
done
[ -c "$full" ] || fail "$full was replaced"

# A write that fails during the run says why, rather than "No Error".
(
    trap '' XFSZ
    ulimit -f 64
    "$tool" record --seconds 2 --wav big.wav 2>err
)
code=$?
[ $code = 1 ] && grep -q "big.wav: File too large" err || fail "a file too large gave $code: $(cat err)"
[ -e big.wav ] && fail "big.wav was left after a failed run"

# Ctrl-C while the outputs are put in place, here while a FIFO that nobody reads waits for
# the WAV: the tool stops waiting, takes back the VGM already placed, and says so.
mkfifo unread
exec 7<>unread # a reader that never reads
set -m
"$tool" record --seconds 2 --wav unread --vgm placed.vgm 2>err &
pid=$!
set +m
for _ in $(seq 2400); do [ -e placed.vgm ] && break; sleep 0.05; done
sleep 0.2
kill -INT -- "-$pid"
timeout 60 tail --pid="$pid" -f /dev/null
kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; echo "(still waiting for the FIFO's reader)" >>err; }
wait "$pid"
code=$?
exec 7>&-
[ $code = 130 ] && [ "$(cat err)" = "retrace-tool: interrupted" ] || fail "Ctrl-C as the outputs were placed gave $code: $(cat err)"
[ -e placed.vgm ] && fail "Ctrl-C as the outputs were placed left placed.vgm"
rm -f unread

# A run killed outright (SIGKILL, a power cut) leaves its temporaries; the next run that
# writes the same outputs clears them away, and names one whose process is still running.
"$tool" record --seconds 3600 --wav killed.wav --frames killed 2>/dev/null &
pid=$!
for _ in $(seq 2400); do
    compgen -G "killed.part-$pid/*.png" >/dev/null && [ -e "killed.wav.part-$pid" ] && break
    sleep 0.05
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ -e "killed.wav.part-$pid" ] && [ -d "killed.part-$pid" ] || fail "SIGKILL left no temporaries to clear"
sleep 600 &
running=$!
echo "another run's" >"killed.wav.part-$running"
record -q --wav killed.wav --frames killed 2>err || fail "the run after a killed one: $(cat err)"
[ -e "killed.wav.part-$pid" ] || [ -e "killed.part-$pid" ] && fail "the killed run's temporaries were left"
[ "$(cat err)" = "retrace-tool: warning: left killed.wav.part-$running: process $running, which may be writing it, is running" ] ||
    fail "the temporary of a running process was not named: $(cat err)"
[ -e "killed.wav.part-$running" ] || fail "the temporary of a running process was removed"
kill "$running"
rm -f "killed.wav.part-$running"

# An empty mount point, which no rename can replace, as --frames: the frames are written
# into it. A user namespace lets us mount one.
if unshare -rm true 2>/dev/null; then
    mkdir mounted
    # 4: no longer a mount point; 5: no listing; 6: something beside the frames.
    unshare -rm sh -c 'mount -t tmpfs tmpfs "$1" || exit 9
        "$2" record -q --seconds 0.2 --frames "$1" || exit
        mountpoint -q "$1" || exit 4
        [ -s "$1/frames.tsv" ] || exit 5
        ls -A "$1" | grep -vqx "frame-[0-9]*\.png\|frames\.tsv" && exit 6
        exit 0' sh mounted "$tool" 2>err
    code=$?
    [ $code = 0 ] || fail "--frames MOUNT-POINT gave $code: $(cat err)"
    [ -z "$(ls -A mounted)" ] || fail "--frames MOUNT-POINT wrote under the mount"
else
    echo "skipped: --frames onto a mount point (no user namespaces here)"
fi

leftovers=$(find . -name '*.part-*' -o -name '*.old-*' | wc -l)
[ "$leftovers" = 0 ] || fail "$leftovers temporary files left"
[ $failures = 0 ] && echo "ok: every output path"
exit $((failures > 0))
