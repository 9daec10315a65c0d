// The program's entry: the start-up settings and the frame loop's exit.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "data/data.h"
#include "host/run/run.h"
#include "machine/platform_binding.h"
#include "player/player.h"
#include "support/run_record.h"

namespace {

using machine::Cycles;

constexpr Cycles kSecond = machine::kOscillatorHzNum / machine::kOscillatorHzDen;

struct KeyPress {
    Cycles at;
    std::uint8_t code;
};

// Each key at its own time, as the keyboard takes them, closer together than a typist's.
host::RunEnd run_with_keys(const std::vector<KeyPress>& keys, Cycles deadline) {
    host::Run run;
    for (const KeyPress& key : keys) run.pc().keyboard().schedule(key.at, key.code);
    run.set_deadline(deadline);
    return run.run();
}

TEST(Main, StoresTheEmbeddedHeadersSettings) {
    const auto result = run_with_keys({{kSecond / 10, 0x01}}, 5 * kSecond);
    EXPECT_EQ(result.return_code, 0);
    const auto& s = player::state;
    EXPECT_EQ(s.channel_count, 4);
    EXPECT_EQ(s.last_order, 10);
    EXPECT_EQ(s.pattern_data, 774);
    EXPECT_EQ(s.restart_order, 0);
    EXPECT_EQ(s.timer_divisor, 17039);
    EXPECT_EQ(s.order_list, 70);
    EXPECT_EQ(s.no_write_delay, 0);
}

TEST(Main, FieldsOfFFWrapToZero) {
    std::vector<std::uint8_t> module(data::embedded_module().begin(),
                                     data::embedded_module().end());
    module[10] = 'F';
    module[11] = 'F';
    module[19] = 'F';
    module[20] = 'F';
    struct Selected {
        explicit Selected(std::span<const std::uint8_t> m) { data::use_module(m); }
        ~Selected() { data::use_module({}); }  // also when the run throws
    } selected(module);
    const auto result = run_with_keys({{kSecond / 10, 0x01}}, 5 * kSecond);
    EXPECT_EQ(result.return_code, 0);
    EXPECT_EQ(player::state.channel_count, 0);
    EXPECT_EQ(player::state.last_order, 0);
}

TEST(Main, OnlyEscapePressedEndsTheLoop) {
    // Other keys, and the release of Esc, leave the loop running: it must still be going
    // when they have all arrived, and end only after the press of Esc at three seconds.
    // An Esc pressed and released within one pass is never polled as pressed.
    constexpr Cycles kWithinAPass = 1000;
    const auto result = run_with_keys({{kSecond / 2, 0x1E},
                                       {kSecond, 0x9E},
                                       {3 * kSecond / 2, 0x01},
                                       {3 * kSecond / 2 + kWithinAPass, 0x81},
                                       {2 * kSecond, 0x81},
                                       {3 * kSecond, 0x01}},
                                      10 * kSecond);
    EXPECT_EQ(result.return_code, 0);
    EXPECT_GE(result.end_cycle, 3 * kSecond);
    EXPECT_LT(result.end_cycle, 3 * kSecond + kSecond / 10);
}

// The video mode in force at each timer programming (0x36 to port 0x43): the player's
// start, each of its ticks, and its stop.
struct ModeAtTimerWrites : machine::AccessObserver {
    void on_access(const machine::Access& a) override {
        if (a.kind == machine::Access::Kind::port_out && a.address == 0x43 && a.value == 0x36)
            modes.push_back(machine::bound_pc().vga().mode());
    }
    std::vector<std::uint8_t> modes;
};

TEST(Main, ShutsDownTextModeFirstThenThePlayer) {
    ModeAtTimerWrites watch;
    EXPECT_EQ(testing_support::run_program_until_escape(kSecond / 2, &watch).end.return_code, 0);
    ASSERT_GE(watch.modes.size(), 3u);
    EXPECT_EQ(watch.modes.front(), 0x03) << "the player starts before the screen changes mode";
    EXPECT_EQ(watch.modes[1], 0x0D) << "the music plays under the picture";
    EXPECT_EQ(watch.modes.back(), 0x03) << "the player stops after text mode is back";
}

// After each Start Address Low write, where the next 32-bit store (the drawing pass's
// clear of its window, which begins at draw_page + 7) lands.
struct PageOrder : machine::AccessObserver {
    void on_access(const machine::Access& a) override {
        using Kind = machine::Access::Kind;
        if (a.kind == Kind::port_out && a.address == 0x3D4 && (a.value & 0xFF) == 0x0D) {
            shown.push_back(static_cast<std::uint8_t>(a.value >> 8));
            waiting = true;
        } else if (waiting && a.kind == Kind::video_write && a.width == 32) {
            cleared.push_back(a.address);
            waiting = false;
        }
    }
    std::vector<std::uint8_t> shown;
    std::vector<std::uint16_t> cleared;
    bool waiting = false;
};

TEST(FramePass, DrawsEachPageWhileTheOtherIsShown) {
    PageOrder order;
    EXPECT_EQ(testing_support::run_program_until_escape(kSecond / 4, &order).end.return_code, 0);
    ASSERT_GE(order.cleared.size(), 4u);
    for (std::size_t i = 0; i < order.cleared.size(); ++i) {
        if (i % 2 == 0) {
            EXPECT_EQ(order.shown[i], 0x68) << "page 1 shown (start 8040), pass " << i / 2;
            EXPECT_EQ(order.cleared[i], 8 + 7) << "page 0 drawn";
        } else {
            EXPECT_EQ(order.shown[i], 0x28) << "page 0 shown (start 40), pass " << i / 2;
            EXPECT_EQ(order.cleared[i], 8008 + 7) << "page 1 drawn";
        }
    }
}

TEST(Main, NeverEndsWithoutEscape) {
    EXPECT_THROW(run_with_keys({{kSecond / 2, 0x81}}, 2 * kSecond), machine::MachineFault);
}

}  // namespace
