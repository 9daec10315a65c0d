# bash completion for retrace and retrace-tool.
#
# Nothing here names a command or an option: each completion asks the program being
# completed for its --help (and its command's), so it offers what that very program takes,
# however its options change. The manual pages are made from the same reading.

# The left column of one section ("Options", "Positionals", "Subcommands") of a help text
# as CLI11 lays it out: one entry a line, names and value, such as "-o,--output FILE".
_retrace_help_entries()
{
    awk -v heading="$2:" '
        $0 == heading { inside = 1; next }
        inside && !/^ / { exit }
        inside && /^  [^ ]/ { sub(/^  /, ""); sub(/  .*/, ""); print }' <<<"$1"
}

# The help of a program, or of one of its commands: "retrace-tool record".
_retrace_help()
{
    LC_ALL=C "$@" --help 2>/dev/null
}

_retrace()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    # The command the cursor is in: the program, then each of its commands named on the
    # line, and that command's help.
    local -a command=("$1")
    local help i entry
    help=$(_retrace_help "${command[@]}")
    for ((i = 1; i < cword; i++)); do
        while read -r entry; do
            if [[ ${words[i]} == "$entry" ]]; then
                command+=("$entry")
                help=$(_retrace_help "${command[@]}")
                break
            fi
        done < <(_retrace_help_entries "$help" Subcommands)
    done

    local -a options=()
    local names value wanted=""
    while read -r names value _; do
        [[ $value == REQUIRED ]] && value=""
        local name
        for name in ${names//,/ }; do
            options+=("$name")
            [[ $name == "$prev" ]] && wanted=${value:-none}
        done
    done < <(_retrace_help_entries "$help" Options)

    # The value of an option, by the name its help gives it.
    case $wanted in
        "" | none) ;;
        *DIR*)
            _filedir -d
            return
            ;;
        *:FILE)
            # SECONDS:FILE: the file after the colon, which readline takes as a word of
            # its own.
            if [[ $cur == *:* ]]; then
                local at=${cur%%:*}:
                cur=${cur#*:}
                _filedir
                COMPREPLY=("${COMPREPLY[@]/#/$at}")
                __ltrim_colon_completions "$at$cur"
            fi
            return
            ;;
        *FILE*)
            _filedir
            return
            ;;
        *'|'*)
            mapfile -t COMPREPLY < <(compgen -W "${wanted//|/ }" -- "$cur")
            return
            ;;
        *) return ;; # a number or a time: nothing to offer
    esac
    $split && return

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
        return
    fi
    local commands positionals
    commands=$(_retrace_help_entries "$help" Subcommands)
    if [[ $commands ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        return
    fi
    positionals=$(_retrace_help_entries "$help" Positionals)
    if [[ $positionals ]]; then
        # Directories where every argument is one (DIR), files otherwise.
        if grep -qv '^[^ ]*DIR' <<<"$positionals"; then
            _filedir
        else
            _filedir -d
        fi
        return
    fi
    mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
} && complete -F _retrace retrace retrace-tool
