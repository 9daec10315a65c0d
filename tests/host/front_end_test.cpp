// What the window and the page share, without either: the pacing, the key feed and the
// picture's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "host/run/keys.h"
#include "host/run/pacing.h"
#include "host/view/picture_layout.h"
#include "machine/clock.h"
#include "machine/keyboard.h"
#include "platform/hardware.h"

namespace {

using State = host::SoundQueue::State;

// `ms` milliseconds of sound in a queue.
host::SoundQueue queued(State state, double ms) {
    return {state, static_cast<std::size_t>(ms * machine::kSampleRate / 1000.0)};
}

// A front end whose sound gives the answers of a script in turn, the last one over and
// over, and whose clock moves only as it sleeps.
class ScriptedFrontEnd final : public host::PacedFrontEnd {
public:
    explicit ScriptedFrontEnd(std::vector<host::SoundQueue> answers)
        : answers_(std::move(answers)) {}

    host::SoundQueue sound() override { return answers_[std::min(asked_++, answers_.size() - 1)]; }
    void start_sound() override { ++starts; }
    double host_seconds() override { return now; }
    void sleep(double seconds) override {
        sleeps.push_back(seconds);
        now += seconds;
    }

    double now = 100.0;
    std::vector<double> sleeps;
    int starts = 0;

private:
    std::vector<host::SoundQueue> answers_;
    std::size_t asked_ = 0;
};

void expect_sleeps(const std::vector<double>& got, const std::vector<double>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4) << i;
}

TEST(Pacer, WithSoundTheQueueIsHeldAtItsTarget) {
    struct Case {
        const char* what;
        std::vector<host::SoundQueue> answers;  // at each ask
        std::vector<double> sleeps;
        int starts;
    };
    const Case cases[] = {
        {"held below its target: the PC runs on to fill the queue",
         {queued(State::held, 30)},
         {},
         0},
        {"held at its target: still filling", {queued(State::held, 45)}, {}, 0},
        {"held above its target: the sound starts and what is over is slept off",
         {queued(State::held, 60), queued(State::playing, 60), queued(State::playing, 44)},
         {0.015},
         1},
        {"playing at its target: the PC runs on", {queued(State::playing, 45)}, {}, 0},
        {"playing empty, as after a host that fell behind", {queued(State::playing, 0)}, {}, 0},
        {"playing above: sleeps until the queue is back at its target",
         {queued(State::playing, 80), queued(State::playing, 50), queued(State::playing, 44)},
         {0.035, 0.005},
         0},
        {"a device that takes nothing holds the frame back until a quarter second is slept",
         {queued(State::playing, 145)},
         {0.1, 0.1, 0.1},
         0},
        {"a device that goes while slept on: the frame runs on",
         {queued(State::playing, 80), queued(State::none, 80)},
         {0.035},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::Pacer pacer;
        ScriptedFrontEnd front_end(c.answers);
        pacer.pace(front_end, 5.0);
        expect_sleeps(front_end.sleeps, c.sleeps);
        EXPECT_EQ(front_end.starts, c.starts);
    }
}

TEST(Pacer, WithoutSoundTheHostsClockPaces) {
    host::Pacer pacer;
    ScriptedFrontEnd silent({host::SoundQueue{}});
    pacer.pace(silent, 5.0);  // the anchor
    silent.now += 0.02;
    pacer.pace(silent, 5.1);
    expect_sleeps(silent.sleeps, {0.08});
}

TEST(Pacer, AfterAPauseTheClocksPaceStartsAfreshInsteadOfRacing) {
    host::Pacer pacer;
    ScriptedFrontEnd silent({host::SoundQueue{}});
    pacer.pace(silent, 5.0);
    silent.now += 0.2;  // paused: the host's clock ran on while the PC's stood
    pacer.restart();
    pacer.pace(silent, 5.014);
    // From the old anchor, the PC would be 0.2 s behind and run on unpaced to catch up.
    pacer.pace(silent, 5.028);
    expect_sleeps(silent.sleeps, {0.014});
}

TEST(WallClockPacer, KeepsVirtualTimeOnTheHostsClock) {
    host::WallClockPacer pacer;
    EXPECT_EQ(pacer.wait(5.0, 100.0), 0.0);            // the anchor
    EXPECT_NEAR(pacer.wait(5.1, 100.02), 0.08, 1e-9);  // ahead: sleep the difference
    EXPECT_EQ(pacer.wait(5.2, 100.4), 0.0);            // 0.2 s behind: run on to catch up
    EXPECT_NEAR(pacer.wait(5.6, 100.5), 0.1, 1e-9);    // the old anchor still holds
}

TEST(WallClockPacer, FarBehindTakesANewAnchorInsteadOfRacing) {
    host::WallClockPacer pacer;
    pacer.wait(0.0, 10.0);
    EXPECT_EQ(pacer.wait(1.0, 11.3), 0.0);  // 0.3 s behind: give it up
    // Measured from the new anchor, not the old one, which would say "run on" for 0.3 s.
    EXPECT_NEAR(pacer.wait(1.1, 11.35), 0.05, 1e-9);
}

TEST(KeyFeed, APressAndReleaseInOneBurstStillShowThePress) {
    machine::Keyboard keyboard;
    host::KeyFeed feed(keyboard);
    const machine::Cycles now = machine::seconds_to_cycles(3.0);
    feed.send(now, platform::keyboard::kEscape);
    feed.send(now, platform::keyboard::kEscape | platform::keyboard::kReleased);
    // The program reads the port once a frame pass, two frames of 70 Hz.
    const machine::Cycles frame_pass = machine::milliseconds_to_cycles(29);
    keyboard.deliver_due(now + frame_pass);
    EXPECT_EQ(keyboard.data(), platform::keyboard::kEscape);
    keyboard.deliver_due(now + 2 * frame_pass);
    EXPECT_EQ(keyboard.data(), platform::keyboard::kEscape | platform::keyboard::kReleased);
}

TEST(PictureLayout, LargestFourToThreeRectangleWithWholeNumberPrescale) {
    struct Case {
        int window_w, window_h;
        host::PictureLayout expected;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720, 3, 4}},        // the window's first size: exactly 4:3
        {1920, 1080, {240, 0, 1440, 1080, 5, 6}},  // wide: bars left and right
        {800, 1000, {0, 200, 800, 600, 3, 3}},     // tall: bars above and below
        {320, 240, {0, 0, 320, 240, 1, 2}},
        {1601, 1200, {0, 0, 1600, 1200, 5, 6}},  // an odd column: bars of 0 and 1
        {0, 0, {0, 0, 1, 1, 1, 1}},              // minimised
    };
    for (const Case& c : cases) {
        const host::PictureLayout l = host::layout_picture(c.window_w, c.window_h);
        EXPECT_EQ((std::vector<int>{l.x, l.y, l.width, l.height, l.scale_x, l.scale_y}),
                  (std::vector<int>{c.expected.x, c.expected.y, c.expected.width, c.expected.height,
                                    c.expected.scale_x, c.expected.scale_y}))
            << c.window_w << " x " << c.window_h;
        // The prescaled picture is never smaller than the rectangle it is filtered down to.
        EXPECT_GE(320 * l.scale_x, l.width);
        EXPECT_GE(200 * l.scale_y, l.height);
    }
}

}  // namespace
