#!/usr/bin/env bash
# retrace as cmake --install lays it out, in a DESTDIR of its own under /usr/local:
#   tree: every part in its place, readable by every user, and the programs working from
#     there with the source and build trees out of sight, run by an unprivileged user;
#   manual_pages: man finds both pages by name and formats them without a warning, and they
#     hold every command and option the programs' help lists;
#   desktop_entry: desktop-file-validate passes it, and it starts an installed program
#     with an installed icon of each size;
#   completion: bash's completion framework loads it for either program from where it was
#     installed, and it offers the commands, the options and files or folders where the
#     programs take them.
# usage: install_test.sh CASE BUILD_DIR SOURCE_DIR
set -euo pipefail
case=$1 build=$2 source=$3
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

root=$work/root
prefix=$root/usr/local
DESTDIR=$root cmake --install "$build" --prefix /usr/local >"$work/install.log" ||
    { cat "$work/install.log"; exit 1; }
web_page=$(sed -n 's/^RETRACE_WEB_PAGE:[A-Z]*=//p' "$build/CMakeCache.txt")

# What the install must hold, below the prefix.
expected_files() {
    printf '%s\n' bin/retrace bin/retrace-tool share/man/man1/retrace.1.gz share/man/man1/retrace-tool.1.gz \
        share/applications/retrace.desktop share/bash-completion/completions/retrace \
        share/bash-completion/completions/retrace-tool share/doc/retrace/README.md \
        share/doc/retrace/copyright share/doc/retrace/changelog.gz
    local size file
    for size in 16 22 24 32 48 64 128 256; do
        echo "share/icons/hicolor/${size}x$size/apps/retrace.png"
    done
    for file in "$source"/docs/*; do
        echo "share/doc/retrace/docs/${file##*/}"
    done
    if [ -n "$web_page" ]; then
        for file in "$web_page"/*; do
            [ -e "$file" ] && echo "share/retrace/web/${file##*/}"
        done
    fi
}

tree() {
    local missing
    missing=$(expected_files | while read -r path; do
        [ -e "$prefix/$path" ] || echo "$path"
    done)
    [ -z "$missing" ] || fail "not installed:"$'\n'"$missing"

    # Every user reads every file and goes through every folder; no one else writes.
    local closed
    closed=$(find "$root" -mindepth 1 ! -type l \( ! -perm -o=r -o -perm /go=w -o -type d ! -perm -o=x \) -printf '%m %P\n')
    [ -z "$closed" ] || fail "modes that are not 755 or 644:"$'\n'"$closed"
    for program in retrace retrace-tool; do
        [ -x "$prefix/bin/$program" ] && [ "$(stat -c %a "$prefix/bin/$program")" = 755 ] ||
            fail "bin/$program is not a program for everyone"
    done

    # The programs from there, by an unprivileged user, with the source tree (and the
    # build trees in it) hidden under an empty folder: they need none of it.
    chmod 755 "$work"
    local run=(bash) hidden=0
    if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
        run=(unshare --mount bash -c 'mount -t tmpfs none "$0" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups bash' "$source")
        hidden=1
    else
        echo "note: not root, or no mount namespace: the source tree stays in sight"
    fi
    mkdir "$work/out" && chmod 777 "$work/out"
    PATH=$prefix/bin:$PATH OUT=$work/out SOURCE=$source HIDDEN=$hidden "${run[@]}" <<'EOF' >"$work/run.log" 2>&1 || fail "the installed programs:"$'\n'"$(cat "$work/run.log")"
set -euo pipefail
cd "$OUT"
if [ "$HIDDEN" = 1 ]; then
    [ -z "$(ls -A "$SOURCE")" ] || { echo "the source tree is in sight"; exit 1; }
    [ "$(id -u)" != 0 ] || { echo "the programs run as root"; exit 1; }
fi
retrace --version
retrace-tool --version
retrace --help >/dev/null
retrace-tool record --quiet --seconds 1 --wav one.wav --vgm one.vgm
retrace-tool vgm2wav --quiet one.vgm again.wav
# A second of mono 16-bit sound at the chip's rate is 99,432 bytes, its header apart.
for wav in one.wav again.wav; do
    [ "$(head -c 4 "$wav")" = RIFF ] && [ "$(stat -c %s "$wav")" -gt 99432 ] || { echo "$wav is not a second of sound"; exit 1; }
done
EOF
    local version
    version=$(sed -n '1s/^retrace //p' "$work/run.log")
    [ -n "$version" ] && grep -qx "retrace-tool $version" "$work/run.log" ||
        fail "the installed programs' versions:"$'\n'"$(cat "$work/run.log")"
}

manual_pages() {
    local manpath=$prefix/share/man program page warnings text
    for program in retrace retrace-tool; do
        page=$(man --manpath="$manpath" -w "$program") || { fail "man does not find $program"; continue; }
        [ "$page" = "$manpath/man1/$program.1.gz" ] || fail "man finds $program at $page"
        warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$program(1) warns:"$'\n'"$warnings"
        text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)

        # The name line is the help's tag line; the footer names the version.
        local tag
        tag=$("$prefix/bin/$program" --help | sed -n '1s/^[^:]*: //p')
        grep -qxF "       $program - $tag" <<<"$text" || fail "$program(1)'s NAME is not \"$tag\""
        grep -q "^$("$prefix/bin/$program" --version) " <<<"$(tail -1 <<<"$text")" ||
            fail "$program(1)'s footer does not give $("$prefix/bin/$program" --version)"

        # Each command a section, and every option of the program's and each command's
        # help on the page.
        local commands command option
        commands=$("$prefix/bin/$program" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && /^  [a-z]/ { print $1 }')
        for command in "" $commands; do
            if [ -n "$command" ]; then
                grep -qx "${program^^} ${command^^}" <<<"$text" || fail "$program(1) has no section for $command"
            fi
            # shellcheck disable=SC2086 # no word for the program itself
            for option in $("$prefix/bin/$program" $command --help | grep -oE '^  (-[a-z], ?)?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+'); do
                grep -qE -- "(^|[ ,])$option( |,|$)" <<<"$text" || fail "$program(1) leaves out ${command:+$command }$option"
            done
        done
    done
}

desktop_entry() {
    local entry=$prefix/share/applications/retrace.desktop
    local said
    said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate fails"
    [ -z "$said" ] || fail "desktop-file-validate says:"$'\n'"$said"
    local exec icon size
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$prefix/bin/$exec" ] || fail "Exec=$exec is no installed program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    for size in 16 22 24 32 48 64 128 256; do
        local png=$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png
        [ "$(pngtopam "$png" 2>/dev/null | pamfile -size)" = "$size $size" ] ||
            fail "no $size x $size icon at ${png#"$prefix/"}"
    done
}

completion() {
    mkdir -p "$work/cwd/folder" && touch "$work/cwd/a.wav" "$work/cwd/b c.vgm"
    PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share BASH_COMPLETION_USER_DIR=$work/none \
        bash "$here/completion_cases.sh" "$work/cwd" || failures=$((failures + 1))
}

"$case"
[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
echo "install $case: pass"
