#!/usr/bin/env bash
# The layers as a rule over every #include in src: the program (shell, player, display,
# object3d, data) reaches the hardware only through the platform interface, the virtual PC
# includes no part of the program, and nothing below the hosts includes SDL, libpng,
# libsndfile or CLI11. The build's include roots make most of these fail to compile; this
# also catches what a system-wide include directory would let through.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
cd "$src"

program="shell player display object3d data"
# The folders each folder may include from; a host may include from all of them.
may_see() {
    case $1 in
        platform) echo "platform" ;;
        machine) echo "machine platform" ;;
        host) echo "host machine platform $program" ;;
        *) echo "$program platform" ;;
    esac
}
host_libraries='^(SDL[^/]*\.h|SDL2/.*|png\.h|pngconf\.h|sndfile\.(h|hh)|CLI/.*)$'

broken=0
while IFS= read -r hit; do
    hit=${hit#./}
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    [[ $rest =~ include[[:space:]]*[\<\"]([^\>\"]+)[\>\"] ]] || continue
    included=${BASH_REMATCH[1]}
    folder=${file%%/*}
    target=${included%%/*}
    if [[ $included == */* && " host machine platform $program " == *" $target "* &&
        " $(may_see "$folder") " != *" $target "* ]]; then
        echo "$src/$file:$line: includes $included, which $folder must not see"
        broken=1
    fi
    if [[ $folder != host && $included =~ $host_libraries ]]; then
        echo "$src/$file:$line: includes $included, a library of the hosts alone"
        broken=1
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' .)

exit $broken
