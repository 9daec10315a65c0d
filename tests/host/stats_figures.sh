# Sourced: check_figures FILE SECONDS checks the lines of record --stats, for a run with
# Esc at SECONDS, against the clock's arithmetic; figure NAME FILE prints one of them.
# Each fault is a line from fail, counted in failures.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
figure() { awk -v name="$1" '$1 == name { print $2 }' "$2"; }

check_figures() {
    local file=$1 seconds=$2 names cycles frames ticks samples
    names=$(cut -d' ' -f1 "$file" | tr '\n' ' ')
    [ "$names" = "clock_cycles frames timer_interrupts samples peak_rss_kib " ] ||
        fail "the figures are named $names"
    grep -qvE '^[a-z_]+ [0-9]+$' "$file" && fail "a line is not \"name value\""
    cycles=$(figure clock_cycles "$file")
    frames=$(figure frames "$file")
    ticks=$(figure timer_interrupts "$file")
    samples=$(figure samples "$file")

    # A frame is 800 dots by 449 lines of the 25,175,000 Hz dot clock, and the crystal runs
    # at 157,500,000 / 11 Hz: 11,077 dots every 6,300 cycles. Each frame whose retrace began
    # within the run counts.
    local want=$((cycles * 11077 / 6300 / (800 * 449)))
    [ "$frames" = "$want" ] || fail "$frames frames in $cycles cycles, not $want"
    # One sample a chip pass of 288 cycles: every pass that ended within the run.
    [ "$samples" = $((cycles / 288)) ] ||
        fail "$samples samples in $cycles cycles, not $((cycles / 288))"
    # The module's divisor, 17,039 timer input clocks of 12 cycles: no more ticks than the
    # whole run holds, and no fewer than the time to Esc, less 0.1%, as each tick's
    # reprogramming of the timer stretches it a little. The exact count, edge by edge, is
    # the shell tests'.
    local esc=$((seconds * 157500000 / 11)) period=$((12 * 17039))
    if [ $((ticks * period)) -gt "$cycles" ] || [ $((ticks * period * 1001)) -lt $((esc * 1000)) ]; then
        fail "$ticks timer interrupts in $cycles cycles, with a tick every $period"
    fi
}
