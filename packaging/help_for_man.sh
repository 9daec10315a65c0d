#!/bin/bash
# What help2man reads as a program's --help: the program's own, then each of its commands'
# as a section of its own, in the shapes help2man makes into a synopsis, option lists and
# examples. --version is the program's.
# Usage: help_for_man.sh PROGRAM --help|--version
set -euo pipefail
# The completion's reading of a help text: the manual pages and the completion agree.
source "$(dirname "$0")/retrace.bash"

program=$1
if [[ $2 != --help ]]; then
    exec "$program" "$2"
fi

# One help text, reshaped for help2man:
# - "-h,--help" is spaced, so that both names are set as options, and a description that
#   begins with an option is put on the line below, where help2man still sees it as one;
# - a command's headings that help2man would take for the page's own sections are named
#   as the command's;
# - the examples go last, where help2man gathers them into the page's EXAMPLES; a command
#   gets help2man's "$ " and an indent deeper than its "#" line, so that each is set in
#   constant width on a line of its own.
reshape() {
    local command=$1
    sed -E -e 's/^( +-[^ ,]+),-/\1, -/' \
        -e 's/^(  -[^ ].*[^ ])(  +)(-.*)$/\1\n                          \3/' |
        awk -v command="$command" '
        /^Examples:$/ { examples = $0 "\n"; inside = 1; next }
        inside && /^$/ { inside = 0; next }
        inside { if (!/^  #/) sub(/^  /, "    $ "); examples = examples $0 "\n"; next }
        command != "" && /^Options:$/ { sub(/:$/, " of " command ":") }
        { print }
        END { if (examples != "") printf "\n%s", examples }'
}

help=$(_retrace_help "$program")
commands=$(_retrace_help_entries "$help" Subcommands)

# The program's help, its tag line left to the page's NAME; each command's usage joins
# the synopsis.
{
    sed -n '/^Usage: /p' <<<"$help"
    for command in $commands; do
        _retrace_help "$program" "$command" | sed -n 's/^Usage: /   or: /p'
    done
    sed '1,/^Usage: /d' <<<"$help"
} | reshape ""

# Each command as a section: its tag line, then the rest of its help after its usage.
for command in $commands; do
    command_help=$(_retrace_help "$program" "$command")
    printf '\n*%s %s*\n' "$(basename "$program")" "$command"
    sed '/^Usage: /,$d' <<<"$command_help"
    sed '1,/^Usage: /d' <<<"$command_help" | reshape "$command"
done
