#!/bin/sh
# A manual page made from the program's own --help and --version by help2man, with an
# include file for what help does not say, gzipped as Debian installs manual pages.
# Usage: manual_page.sh PROGRAM INCLUDE OUT.1.gz
set -eu
here=$(dirname "$0")
program=$1 include=$2 out=$3

# The tag line of the help ("retrace: the demo in a window, ...") names the page.
name=$("$program" --help | sed -n '1s/^[^:]*: //p')
# help2man keeps a subsection's colon; it lets the hyphens of an example command be set
# as typographic hyphens, which a reader could not paste into a shell, and a command that
# runs on to a second line be spread out to the margin.
help2man --no-info --section=1 --name="$name" --include="$include" \
    "$here/help_for_man.sh $program" |
    sed -e 's/^\(\.SS ".*\):"$/\1"/' -e '/^\\f(CW/s/-/\\-/g' -e 's/^\.SH EXAMPLES$/&\n.ad l/' |
    gzip -9n >"$out.part"
mv "$out.part" "$out"
