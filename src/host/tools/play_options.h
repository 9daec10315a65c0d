// The loop and fade options of every command that plays a log, vgm2wav's and the window
// player's, so that their words and defaults read the same in both.
#pragma once

#include <CLI/CLI.hpp>

#include "host/play/log_player.h"
#include "host/tools/help_format.h"

namespace host {

inline void add_play_options(CLI::App& command, PlayOptions& play) {
    command
        .add_option("--loops", play.loops,
                    "A log with a loop point: how often its loop plays, the first time "
                    "included (default 2)")
        ->type_name("N")
        ->check(kDecimalNumber);
    command
        .add_option("--fade", play.fade,
                    "A log with a loop point: the seconds at its end faded out (default 4)")
        ->type_name("SECONDS")
        ->check(kDecimalNumber);
}

}  // namespace host
