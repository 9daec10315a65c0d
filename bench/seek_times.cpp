// How long the player takes to answer a seek in a log, as its keys make them: on 30 s
// (Shift+Right) into a part of the log not yet played, back 5 s (Left), back to the start
// (Home), and on 30 s where the look ahead has been, from every 10 s.
//   seek_times LOG.vgm
// Prints the slowest of each, in milliseconds, in that order.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include "host/io/errors.h"
#include "host/play/log_file.h"
#include "host/play/log_player.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seek_times LOG.vgm\n");
        return 2;
    }
    const host::LogFile opened = host::open_log(argv[1], std::cerr);
    host::LogPlayer player(*opened.log, {.loops = 1, .fade = 0});
    const std::uint64_t length = *player.length();
    constexpr std::uint64_t kStep = 10 * host::kChipRate;
    double on = 0, back = 0, home = 0, ahead = 0;
    // Each seek on lands half a second past a kept state, as a key would.
    const std::uint64_t half = host::kChipRate / 2;
    for (std::uint64_t at = 0; at + 31 * host::kChipRate < length; at += kStep) {
        player.seek(at + half);
        auto start = std::chrono::steady_clock::now();
        player.seek(at + half + 30 * host::kChipRate);
        on = std::max(on, ms_since(start));
        start = std::chrono::steady_clock::now();
        player.seek(at + half + 25 * host::kChipRate);
        back = std::max(back, ms_since(start));
        start = std::chrono::steady_clock::now();
        player.seek(0);
        home = std::max(home, ms_since(start));
    }
    host::LogPlayer looked(*opened.log, {.loops = 1, .fade = 0});
    for (std::uint64_t at = 0; at + 31 * host::kChipRate < length; at += kStep) {
        looked.seek(at + half);
        looked.look_ahead(length);  // as far as it goes ahead of the play
        const auto start = std::chrono::steady_clock::now();
        looked.seek(at + half + 30 * host::kChipRate);
        ahead = std::max(ahead, ms_since(start));
    }
    std::printf("%.1f %.1f %.1f %.1f\n", on, back, home, ahead);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "seek_times: %s\n", e.what());
    return 1;
}
