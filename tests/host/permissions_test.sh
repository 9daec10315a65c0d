#!/usr/bin/env bash
# What a user has is kept as they left it, seen as that user and as root. A file the user
# may not write is refused in one line and kept, as cp refuses it; a folder they may not
# write fails before the run; a replaced file keeps its mode, and under root its owner and
# group; a --frames folder that was there keeps its own; where hard links are refused, the
# file that a run replaces comes back if the run fails. The tests run as root, where none
# of the user's refusals happen: as root this drops to nobody in a child process for the
# user's half, or says why it cannot.
# usage: permissions_test.sh RETRACE_TOOL
#        permissions_test.sh RETRACE_TOOL --user DIR   (the user's half, in DIR)
set -uo pipefail
tool=$(realpath "$1")
self=$(realpath "$0")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mode_of() { stat -c '%a %U:%G' "$1"; }

user_half() {
    cd "$1" || exit 1
    echo "as $(id -un):"
    "$tool" dump-data -q data
    "$tool" record -q --seconds 0.5 --vgm in.vgm

    # Protected files, through each command that writes one: refused, one line, kept.
    for command in "record --seconds 0.5 --wav keep.wav" "record --seconds 0.5 --vgm keep.vgm" \
        "record --seconds 0.5 --screenshot 0.2:keep.png" "compile-song data/song.txt -o keep.bin" \
        "vgm2wav in.vgm keep.wav"; do
        file=${command##* }
        file=${file#*:}
        echo "mine" >"$file"
        chmod 444 "$file"
        # shellcheck disable=SC2086 # the words are the command and its arguments
        "$tool" $command 2>err
        code=$?
        [ "$code" = 1 ] && [ "$(cat err)" = "retrace-tool: cannot write $file: Permission denied" ] ||
            fail "$command onto a protected file gave $code: $(cat err)"
        echo "mine" | cmp -s - "$file" && [ "$(stat -c %a "$file")" = 444 ] || fail "$command changed $file"
        rm -f "$file"
    done

    # A folder the user may not write: refused at once, not after a day's recording.
    mkdir locked
    chmod 555 locked
    timeout 60 "$tool" record --seconds 86400 --wav locked/a.wav 2>err
    code=$?
    [ "$code" = 1 ] && grep -q "locked/a.wav: Permission denied" err || fail "a locked folder gave $code: $(cat err)"
    timeout 60 "$tool" record --seconds 86400 --frames locked/frames 2>err
    code=$?
    [ "$code" = 1 ] && grep -q "Permission denied" err || fail "--frames in a locked folder gave $code: $(cat err)"

    # The user's own modes stay.
    for mode in 600 640 664; do
        echo "mine" >own.wav
        chmod "$mode" own.wav
        "$tool" record -q --seconds 0.5 --wav own.wav || fail "replacing a $mode file of the user's"
        [ "$(stat -c %a own.wav)" = "$mode" ] || fail "a $mode file became $(stat -c %a own.wav)"
    done
    mkdir frames
    chmod 2775 frames
    "$tool" record -q --seconds 0.2 --frames frames || fail "--frames into the user's folder"
    [ "$(stat -c %a frames)" = 2775 ] && [ -s frames/frames.tsv ] || fail "--frames made the folder $(stat -c %a frames)"

    # shared.vgm and replaced.vgm are root's, which the user may write and not read: with
    # protected hard links (the kernel's default) the user may not give them a second
    # name, so a run that replaces one moves it aside. Root looks at them after.
    if [ -e shared.vgm ]; then
        "$tool" record -q --seconds 0.5 --vgm shared.vgm --wav /dev/full 2>err
        code=$?
        [ "$code" = 1 ] || fail "a failed run gave $code: $(cat err)"
        "$tool" record -q --seconds 0.5 --vgm replaced.vgm 2>err || fail "replacing a file it may not link: $(cat err)"
    fi
    # setid.wav is root's, set-user-ID and set-group-ID, which the user may write: the file
    # that replaces it is the user's, and must not run as the user, nor as their group.
    if [ -e setid.wav ]; then
        "$tool" record -q --seconds 0.2 --wav setid.wav 2>err || fail "replacing a set-ID file: $(cat err)"
        [ "$(stat -c %a setid.wav)" = 777 ] || fail "a set-ID file of root's became $(mode_of setid.wav)"
    fi
    leftovers=$(find . -name '*.part-*' -o -name '*.old-*')
    [ -z "$leftovers" ] || fail "left: $leftovers"
    [ "$failures" = 0 ] && echo "ok: every permission of the user's"
    return "$failures"
}

if [ "${2:-}" = --user ]; then
    user_half "$3"
    exit $?
fi

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
if [ "$(id -u)" != 0 ]; then
    user_half "$work"
    exit $?
fi

# Root's half: another user's file keeps its owner, its group and its mode; so does their
# --frames folder; a protected file is root's to replace, as cp has it.
cd "$work" || exit 1
echo "theirs" >priv.wav
chown nobody:nogroup priv.wav
chmod 600 priv.wav
mkdir theirs
chown nobody:nogroup theirs
chmod 2775 theirs
echo "theirs" >setid.wav
chown nobody:nogroup setid.wav
chmod 6755 setid.wav
echo "protected" >ro.wav
chmod 444 ro.wav
"$tool" record -q --seconds 0.5 --wav priv.wav --frames theirs --vgm ro.wav 2>err || fail "as root: $(cat err)"
[ "$(mode_of priv.wav)" = "600 nobody:nogroup" ] || fail "another user's 600 file became $(mode_of priv.wav)"
"$tool" record -q --seconds 0.2 --wav setid.wav 2>err || fail "as root, a set-ID file: $(cat err)"
[ "$(mode_of setid.wav)" = "6755 nobody:nogroup" ] || fail "a set-ID file whose owner stays became $(mode_of setid.wav)"
[ "$(mode_of theirs)" = "2775 nobody:nogroup" ] || fail "another user's frames folder became $(mode_of theirs)"
[ "$(mode_of ro.wav)" = "444 root:root" ] && [ "$(head -c 4 ro.wav)" = Vgm\  ] ||
    fail "root did not replace a 444 file as cp would: $(mode_of ro.wav)"

# The user's half, as nobody, in a folder of nobody's.
mkdir user
chown nobody:nogroup user
for file in shared.vgm replaced.vgm; do
    echo "root's" >"user/$file"
    chmod 622 "user/$file"
done
echo "root's" >user/setid.wav
chmod 6777 user/setid.wav
# The build may lie in a folder closed to other users (a clone in mktemp -d): nobody runs
# copies, then.
if command -v setpriv >/dev/null && ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$tool"; then
    mkdir "$work/bin"
    cp "$tool" "$self" "$work/bin/"
    tool=$work/bin/${tool##*/} self=$work/bin/${self##*/}
fi
if ! command -v setpriv >/dev/null; then
    echo "skipped: the user's half (no setpriv to become nobody with)"
elif ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$tool"; then
    echo "skipped: the user's half (nobody may not run $tool here)"
else
    setpriv --reuid=nobody --regid=nogroup --clear-groups bash "$self" "$tool" --user "$work/user" ||
        failures=$((failures + 1))
    if [ "$(cat /proc/sys/fs/protected_hardlinks 2>/dev/null)" = 1 ]; then
        echo "root's" | cmp -s - user/shared.vgm ||
            fail "a failed run lost a file it could not link: $(head -c 40 user/shared.vgm | tr -d '\0')"
        [ "$(head -c 4 user/replaced.vgm)" = Vgm\  ] && [ "$(mode_of user/replaced.vgm)" = "622 nobody:nogroup" ] ||
            fail "a file it could not link was not replaced as it should be: $(mode_of user/replaced.vgm)"
    else
        echo "skipped: a file without a second name (hard links are not protected here)"
    fi
fi
[ $failures = 0 ] && echo "ok: every permission"
exit $((failures > 0))
