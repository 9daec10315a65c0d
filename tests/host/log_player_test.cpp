// A log played as players play them: loops, the fade, for ever, seeks, two chips, the tag.
#include "host/play/log_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/formats/vgm_log.h"
#include "machine/opl2/voices.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct Log {
    Bytes commands;
    std::optional<std::size_t> loop_at;  // an offset into `commands`
    std::uint32_t clock = 3'579'545;
    Bytes gd3;
};

// A 1.51 log of the commands, its data at 0x80.
Bytes vgm(const Log& log) {
    Bytes file(0x80, 0);
    file[0] = 'V', file[1] = 'g', file[2] = 'm', file[3] = ' ';
    put32(file, 0x08, 0x151);
    put32(file, 0x34, 0x80 - 0x34);
    put32(file, 0x50, log.clock);
    file.insert(file.end(), log.commands.begin(), log.commands.end());
    if (log.loop_at) {
        put32(file, 0x1C, static_cast<std::uint32_t>(0x80 + *log.loop_at - 0x1C));
        put32(file, 0x20, 1);  // a length, which players take from the offsets
    }
    if (!log.gd3.empty()) {
        put32(file, 0x14, static_cast<std::uint32_t>(file.size() - 0x14));
        file.insert(file.end(), log.gd3.begin(), log.gd3.end());
    }
    put32(file, 0x04, static_cast<std::uint32_t>(file.size() - 4));
    return file;
}

// Channel `c`'s carrier keyed at full level, at F-number `f`.
Bytes tone(int c, std::uint8_t f, std::uint8_t command = 0x5A) {
    const auto op = static_cast<std::uint8_t>((c % 3) + 8 * (c / 3) + 3);
    return {command, static_cast<std::uint8_t>(0x20 + op), 0x21,
            command, static_cast<std::uint8_t>(0x40 + op), 0x00,
            command, static_cast<std::uint8_t>(0x60 + op), 0xF0,
            command, static_cast<std::uint8_t>(0xA0 + c),  f,
            command, static_cast<std::uint8_t>(0xB0 + c),  0x32};
}

Bytes key_off(int c) { return {0x5A, static_cast<std::uint8_t>(0xB0 + c), 0x12}; }

Bytes wait(std::uint16_t samples) {
    return {0x61, static_cast<std::uint8_t>(samples), static_cast<std::uint8_t>(samples >> 8)};
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<std::int16_t> play(const host::VgmLog& log, host::PlayOptions options,
                               std::size_t block = 1000, std::size_t most = 10'000'000) {
    host::LogPlayer player(log, options);
    std::vector<std::int16_t> out, part(block * player.channels());
    while (out.size() < most)
        if (const std::size_t n = player.render(part))
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(out.size()), part.begin(),
                       part.begin() + static_cast<std::ptrdiff_t>(n * player.channels()));
        else
            break;
    return out;
}

// An intro of one note, then a loop that keys two others afresh each time round.
Log looped() {
    Log log;
    log.commands = join({tone(0, 0x80), wait(20'000)});
    log.loop_at = log.commands.size();
    const Bytes loop = join({key_off(1), wait(3), tone(1, 0x60), wait(10'000), key_off(2), wait(3),
                             tone(2, 0x90), wait(12'345)});
    log.commands.insert(log.commands.end(), loop.begin(), loop.end());
    log.commands.push_back(0x66);
    return log;
}

// The same, its loop written out `passes` times and no loop point.
Log unrolled(unsigned passes) {
    Log log;
    log.commands = join({tone(0, 0x80), wait(20'000)});
    for (unsigned i = 0; i < passes; ++i) {
        const Bytes loop = join({key_off(1), wait(3), tone(1, 0x60), wait(10'000), key_off(2),
                                 wait(3), tone(2, 0x90), wait(12'345)});
        log.commands.insert(log.commands.end(), loop.begin(), loop.end());
    }
    log.commands.push_back(0x66);
    return log;
}

TEST(LogPlayer, ALoopPlaysAsOftenAsAskedAsIfWrittenOut) {
    const Bytes file = vgm(looped());
    const host::VgmLog log(file);
    ASSERT_TRUE(log.loop());
    for (const unsigned loops : {1u, 2u, 3u}) {
        const Bytes written = vgm(unrolled(loops));
        const host::VgmLog plain(written);
        const auto expected = play(plain, {.loops = 1, .fade = 0});
        EXPECT_EQ(play(log, {.loops = loops, .fade = 0}), expected) << loops;
        EXPECT_EQ(host::LogPlayer(log, {.loops = loops}).length(), expected.size()) << loops;
    }
}

TEST(LogPlayer, TheLastSecondsOfALoopedLogFadeToSilence) {
    const Bytes file = vgm(looped());
    const host::VgmLog log(file);
    const auto plain = play(log, {.loops = 2, .fade = 0});
    // Half a second; and ten, longer than the log, which then fades from its first sample.
    for (const double seconds : {0.5, 10.0}) {
        const auto faded = play(log, {.loops = 2, .fade = seconds});
        ASSERT_EQ(faded.size(), plain.size());
        const std::size_t fade = std::min<std::size_t>(std::lround(seconds * 49716), plain.size());
        const std::size_t from = plain.size() - fade;
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(from),
                               faded.begin()));
        for (std::size_t i = from; i < plain.size(); ++i) {
            const double gain =
                static_cast<double>(plain.size() - 1 - i) / static_cast<double>(fade);
            ASSERT_EQ(faded[i], std::lround(plain[i] * gain)) << seconds << " s, at " << i;
        }
        EXPECT_EQ(faded.back(), 0);
    }
}

TEST(LogPlayer, ALogWithoutALoopPlaysToItsEndUnfaded) {
    const Bytes file = vgm(unrolled(1));
    const host::VgmLog log(file);
    EXPECT_EQ(play(log, {.loops = 5, .fade = 4}), play(log, {.loops = 1, .fade = 0}));
}

TEST(LogPlayer, ALoopThatIsEmptyOrPointsBetweenCommandsIsNoLoop) {
    Log empty = unrolled(1);
    empty.loop_at = empty.commands.size() - 1;  // the end command itself
    Log between = looped();
    *between.loop_at += 1;  // inside the first write of the loop
    for (const Log& bad : {empty, between}) {
        const Bytes file = vgm(bad);
        const host::VgmLog log(file);
        EXPECT_FALSE(log.loop());
        EXPECT_FALSE(log.loop_problem().empty());
        EXPECT_EQ(host::LogPlayer(log).length(), host::vgm::chip_samples_at(log.end_time()));
    }
}

TEST(LogPlayer, ForEverGoesOnPastTheLoopsUnfaded) {
    const Bytes file = vgm(looped());
    const host::VgmLog log(file);
    host::LogPlayer player(log, {.loops = 2, .fade = 4});
    player.set_forever(true);
    EXPECT_FALSE(player.length());
    const Bytes written = vgm(unrolled(6));
    const host::VgmLog plain(written);
    const auto expected = play(plain, {.loops = 1, .fade = 0});
    std::vector<std::int16_t> out(expected.size());
    ASSERT_EQ(player.render(out), out.size());
    EXPECT_EQ(out, expected);
}

TEST(LogPlayer, ASeekLandsOnTheSamplesAPlayThroughMakesThere) {
    const Bytes file = vgm(unrolled(40));  // 20 s
    const host::VgmLog log(file);
    const auto whole = play(log, {.loops = 1, .fade = 0});
    host::LogPlayer player(log, {.loops = 1, .fade = 0});
    std::vector<std::int16_t> out(777);
    // Forward past kept states, back to before the first, back again, forward into the
    // states the look ahead kept, and past them.
    player.look_ahead(100);
    for (const std::uint64_t to : {600'000u, 12'345u, 300'001u, 248'580u, 800'000u}) {
        if (to == 248'580u) player.look_ahead(400'000);
        player.seek(to);
        ASSERT_EQ(player.position(), to);
        ASSERT_EQ(player.render(out), out.size());
        EXPECT_TRUE(
            std::equal(out.begin(), out.end(), whole.begin() + static_cast<std::ptrdiff_t>(to)))
            << to;
    }
    player.seek(10'000'000);
    EXPECT_TRUE(player.ended());
}

TEST(LogPlayer, TheLookAheadStopsAMinuteAheadOfThePlayThoughTheLoopGoesOnForEver) {
    const Bytes file = vgm(looped());
    const host::VgmLog log(file);
    host::LogPlayer player(log);
    player.set_forever(true);
    constexpr std::uint64_t kMinute = 60 * host::kChipRate;
    player.look_ahead(3 * kMinute);
    // One state each second of the minute ahead, the start's first.
    EXPECT_EQ(player.kept_states(), 60u);
    // As the play goes on, so does the look ahead, a minute ahead of it still.
    std::vector<std::int16_t> out(kMinute / 2);
    ASSERT_EQ(player.render(out), out.size());
    player.look_ahead(3 * kMinute);
    EXPECT_EQ(player.kept_states(), 90u);
}

TEST(LogPlayer, AMutedChannelStaysUnheardAcrossSeeksAndNothingElseChanges) {
    const Bytes file = vgm(looped());
    const host::VgmLog log(file);
    const auto whole = play(log, {.loops = 3, .fade = 0});
    // Channel 1 alone is keyed afresh at each turn of the loop: without it, the rest.
    const auto heard =
        static_cast<machine::opl2::VoiceMask>(machine::opl2::kAllVoices & ~(1u << 1));
    host::LogPlayer muted(log, {.loops = 3, .fade = 0});
    muted.set_heard(heard);
    std::vector<std::int16_t> first(30'000), again(30'000);
    muted.seek(20'000);
    ASSERT_EQ(muted.render(first), first.size());
    EXPECT_NE(first, std::vector<std::int16_t>(whole.begin() + 20'000, whole.begin() + 50'000));
    muted.seek(20'000);
    ASSERT_EQ(muted.render(again), again.size());
    EXPECT_EQ(again, first) << "the mute is lost with a seek";
    // Heard again, the player plays on as if never muted.
    muted.set_heard(machine::opl2::kAllVoices);
    ASSERT_EQ(muted.render(again), again.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), whole.begin() + 50'000));
}

TEST(LogPlayer, ALogOfTwoChipsPlaysTheFirstLeftAndTheSecondRight) {
    Log log;
    log.clock |= 1u << 30;
    log.commands = join({tone(0, 0x80), tone(4, 0x60, 0xAA), wait(5000)});
    log.commands.push_back(0x66);
    const Bytes file = vgm(log);
    const host::VgmLog two(file);
    ASSERT_TRUE(two.dual());
    EXPECT_TRUE(two.contents().skipped.empty());
    const auto stereo = play(two, {});

    Log left, right;
    left.commands = join({tone(0, 0x80), wait(5000)});
    right.commands = join({tone(4, 0x60), wait(5000)});
    left.commands.push_back(0x66);
    right.commands.push_back(0x66);
    const Bytes l = vgm(left), r = vgm(right);
    const auto lefts = play(host::VgmLog(l), {}), rights = play(host::VgmLog(r), {});
    ASSERT_EQ(stereo.size(), 2 * lefts.size());
    for (std::size_t i = 0; i < lefts.size(); ++i) {
        ASSERT_EQ(stereo[2 * i], lefts[i]) << i;
        ASSERT_EQ(stereo[2 * i + 1], rights[i]) << i;
    }

    // Without the header's second chip, its writes are another chip's, skipped.
    log.clock = 3'579'545;
    const Bytes one = vgm(log);
    const host::VgmLog single(one);
    EXPECT_FALSE(single.dual());
    ASSERT_EQ(single.contents().skipped.size(), 1u);
    EXPECT_EQ(single.contents().skipped[0].first, "second YM3812");
    EXPECT_EQ(play(single, {}), lefts);
}

TEST(LogPlayer, TheTagsEnglishStringsAreReadAsUtf8) {
    Log log = unrolled(1);
    const std::u16string strings[11] = {
        u"T\u00eftle", u"J",    u"Game", u"J",    u"PC", u"J", u"\u00c4uthor \U0001F3B5",
        u"J",          u"1994", u"x",    u"notes"};
    Bytes text;
    for (const std::u16string& s : strings) {
        for (const char16_t c : s)
            text.insert(text.end(),
                        {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
        text.insert(text.end(), {0, 0});
    }
    log.gd3 = {'G', 'd', '3', ' ', 0, 1, 0, 0, 0, 0, 0, 0};
    put32(log.gd3, 8, static_cast<std::uint32_t>(text.size()));
    log.gd3.insert(log.gd3.end(), text.begin(), text.end());
    const Bytes file = vgm(log);
    const host::Gd3Tag tag = host::VgmLog(file).tag();
    EXPECT_EQ(tag.title, "T\u00eftle");
    EXPECT_EQ(tag.game, "Game");
    EXPECT_EQ(tag.system, "PC");
    EXPECT_EQ(tag.author, "\u00c4uthor \U0001F3B5");
    EXPECT_EQ(tag.date, "1994");
}

}  // namespace
