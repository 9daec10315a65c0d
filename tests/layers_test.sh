#!/usr/bin/env bash
# The layers as a rule over every #include in src: the program (shell, player, display,
# object3d, data) reaches the hardware only through the platform interface and its folders
# see only those below them; the virtual PC includes no part of the program, and its
# synthesizer nothing of the PC but itself; the host's rooms see only the rooms below
# them; an include names its root, never a path relative to the file; and each library of
# the host's is included only in the room that links it. The build's include roots make
# most of these fail to compile; this also catches what a system-wide include directory,
# or the compiler's search of the including file's own folder, would let through.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
cd "$src"

program="shell player display object3d data"
# The folders each folder may include from, besides itself. Whoever may see the machine
# may see its synthesizer.
may_see() {
    case $1 in
        platform | data | host/io) echo "" ;;
        machine/opl2) echo "platform" ;;
        machine) echo "machine/opl2 platform" ;;
        object3d) echo "data" ;;
        player) echo "data platform" ;;
        display) echo "object3d data platform" ;;
        shell) echo "player display object3d data platform" ;;
        host/view) echo "machine platform" ;;
        host/run) echo "host/view machine platform $program" ;;
        host/formats) echo "host/io host/view machine platform" ;;
        host/play) echo "host/run host/formats host/io host/view machine platform" ;;
        host/outputs) echo "host/run host/formats host/io host/view machine platform" ;;
        host/tools) echo "host/outputs host/play host/run host/formats host/io host/view machine platform $program" ;;
        host/window) echo "host/tools host/outputs host/play host/run host/formats host/io host/view machine platform $program" ;;
        host/web) echo "host/tools host/outputs host/play host/run host/formats host/io host/view machine platform $program" ;;
        *) echo "?" ;;
    esac
}
# The rooms of the host that each outside library belongs to.
library_room() {
    case $1 in
        SDL*.h | SDL2/*) echo "host/window" ;;
        png.h | pngconf.h | sndfile.h | sndfile.hh | soxr.h | zlib.h) echo "host/formats" ;;
        CLI/*) echo "host/tools host/window" ;;
        emscripten.h | emscripten/*) echo "host/web" ;;
        *) echo "" ;;
    esac
}
# The folder a path of src is in, as the layers name them.
folder_of() {
    case $1 in
        host/*/* | machine/opl2/*) echo "${1%/*}" | cut -d/ -f1,2 ;;
        *) echo "${1%%/*}" ;;
    esac
}
known=" platform machine machine/opl2 $program host/io host/view host/run host/formats host/play host/outputs host/tools host/window host/web "

broken=0
while IFS= read -r hit; do
    hit=${hit#./}
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    [[ $rest =~ include[[:space:]]*([\<\"])([^\>\"]+)[\>\"] ]] || continue
    quoted=${BASH_REMATCH[1]}
    included=${BASH_REMATCH[2]}
    folder=$(folder_of "$file")
    if [[ $known != *" $folder "* ]]; then
        echo "$src/$file:$line: $folder is a folder the layers do not know"
        broken=1
        continue
    fi
    if [[ $quoted == '"' ]]; then
        target=$(folder_of "$included")
        [[ $target == machine/opl2 && $included != machine/opl2/* ]] && target=machine
        if [[ $included == *..* || $included != */* || $known != *" $target "* ]]; then
            echo "$src/$file:$line: includes \"$included\", which names no include root"
            broken=1
            continue
        fi
        seen=" $folder $(may_see "$folder") "
        [[ $seen == *" machine "* ]] && seen="$seen machine/opl2 "
        if [[ $seen != *" $target "* ]]; then
            echo "$src/$file:$line: includes $included, which $folder must not see"
            broken=1
        fi
    else
        rooms=$(library_room "$included")
        if [[ -n $rooms && " $rooms " != *" $folder "* ]]; then
            echo "$src/$file:$line: includes <$included>, a library of $rooms alone"
            broken=1
        fi
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' .)

exit $broken
