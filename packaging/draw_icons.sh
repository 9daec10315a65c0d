#!/bin/sh
# The icons: the cube as the demo draws it half a second in, cut out of the recorder's own
# screenshot with the background made transparent, and scaled down by netpbm, whose
# pamscale mixes pixels by their transparency so that the edges stay clean at 16 pixels.
# Usage: draw_icons.sh RETRACE_TOOL OUT_DIR SIZE...
# writes OUT_DIR/SIZExSIZE/apps/retrace.png, hicolor's layout.
set -eu
tool=$1 out=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" record --quiet --seconds 1 --screenshot "0.5:$work/screenshot.png"
# At half a second only the title is typed, in the first 10 scanlines (60 rows of the
# screenshot, whose pixels are 5 x 6); below them the cube stands alone on the background.
pngtopam "$work/screenshot.png" | pamcut -top 60 >"$work/picture.ppm"
pambackground "$work/picture.ppm" | pamtopnm -assume | pnminvert |
    pamdepth -quiet 255 >"$work/opaque.pgm"
pnmcrop "$work/opaque.pgm" >"$work/cube-opaque.pgm"
pnmcrop -borderfile="$work/opaque.pgm" "$work/picture.ppm" >"$work/cube.ppm"

# Square, with the cube in the middle; the padding is black and transparent.
read -r width height <<SIZE
$(pamfile -size "$work/cube.ppm")
SIZE
side=$((width > height ? width : height))
for plane in cube.ppm cube-opaque.pgm; do
    pnmpad -width="$side" -height="$side" -halign=0.5 -valign=0.5 "$work/$plane" >"$work/square-$plane"
done
pamstack -quiet -tupletype=RGB_ALPHA "$work/square-cube.ppm" "$work/square-cube-opaque.pgm" >"$work/icon.pam"

for size in "$@"; do
    mkdir -p "$out/${size}x$size/apps"
    pamscale -width="$size" -height="$size" "$work/icon.pam" | pamtopng >"$out/${size}x$size/apps/retrace.png"
done
