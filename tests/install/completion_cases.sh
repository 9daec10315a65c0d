#!/usr/bin/env bash
# The installed completion, as bash's completion framework loads it for each program from
# XDG_DATA_DIRS, given the words bash makes of a line, in a folder holding a.wav,
# "b c.vgm" and folder/. Every option that a command's --help lists must be offered.
# usage: completion_cases.sh FOLDER (with the installed programs on PATH)
set -uo pipefail
# shellcheck disable=SC1091 # the system's framework
source /usr/share/bash-completion/bash_completion
cd "$1" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in retrace retrace-tool; do
    complete -r retrace retrace-tool 2>/dev/null
    __load_completion "$program" || fail "bash's framework finds no completion for $program"
done
function=$(complete -p retrace-tool | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || { echo "FAIL: retrace-tool has no completion function"; exit 1; }

# complete_line LINE: COMPREPLY for LINE with the cursor at its end; bash makes a word of
# each = and : (COMP_WORDBREAKS) and of what follows them.
complete_line() {
    local line=$1 word
    local -a spaced
    COMP_WORDS=()
    read -ra spaced <<<"$line"
    [[ $line == *" " ]] && spaced+=("")
    for word in "${spaced[@]}"; do
        while [[ $word =~ ^([^=:]*)([=:])(.*)$ ]]; do
            [[ -n ${BASH_REMATCH[1]} ]] && COMP_WORDS+=("${BASH_REMATCH[1]}")
            COMP_WORDS+=("${BASH_REMATCH[2]}")
            word=${BASH_REMATCH[3]}
        done
        [[ -n $word || ${COMP_WORDS[-1]} == [=:] || $line == *" " ]] && COMP_WORDS+=("$word")
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=()
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[-1]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}

# expect LINE only|has WORD...: the completions are exactly the words, or hold them all.
expect() {
    local line=$1 how=$2
    shift 2
    complete_line "$line"
    local got wanted
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    wanted=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
    if [ "$how" = only ]; then
        [ "$got" = "$wanted" ] || fail "\"$line\" offers [${got//$'\n'/, }], not [${wanted//$'\n'/, }]"
    else
        local missing
        missing=$(comm -13 <(sort -u <<<"$got") <(sort -u <<<"$wanted"))
        [ -z "$missing" ] || fail "\"$line\" leaves out ${missing//$'\n'/, }"
    fi
}

files=(a.wav "b c.vgm" folder)
expect "retrace-tool " has record vgm2wav check-module compile-song dump-data
expect "retrace-tool rec" only record
expect "retrace-tool record --w" only --wav
expect "retrace-tool record --wav " only "${files[@]}"
expect "retrace-tool record --wav=a" only a.wav
expect "retrace-tool record --frames " only folder
expect "retrace-tool record --frames-scale " only 1x1 5x6
expect "retrace-tool record --seconds " only
expect "retrace-tool record --screenshot 5:" only "${files[@]}"
expect "retrace-tool record --seconds 3 --vgm a.vgm --tr" only --trace --trace-runs
expect "retrace-tool vgm2wav " only "${files[@]}"
expect "retrace-tool vgm2wav -o " only "${files[@]}"
expect "retrace-tool compile-song -o " only "${files[@]}"
expect "retrace-tool dump-data " only folder
expect "retrace --module " only "${files[@]}"
expect "retrace --message b" only "b c.vgm"

# Every option of every command, as its help lists it.
commands=$(retrace-tool --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && /^  [a-z]/ { print $1 }')
# shellcheck disable=SC2086 # a line for each command, and its words
while read -r command; do
    options=$($command --help | grep -oE '^  (-[a-z], ?)?--[a-z0-9-]+' | grep -oE -- '-[a-z]\b|--[a-z0-9-]+')
    expect "$command -" has $options
done < <(printf '%s\n' retrace retrace-tool; printf 'retrace-tool %s\n' $commands)

[ "$failures" = 0 ]
