// retrace-tool check-module on the program's module and on modules in files.
#include "host/tools/check_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "data/module.h"
#include "host/io/errors.h"
#include "scratch_dir.h"

namespace {

using ::testing::HasSubstr;

// Each test's files in a directory of its own, gone after it: a file left in the shared
// temporary directory by another user's run could not be written over.
class CheckModuleCommand : public ScratchDirTest {
public:
    std::filesystem::path file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        auto path = dir / name;
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::vector<std::uint8_t> program_module() {
        const auto m = data::embedded_module();
        return {m.begin(), m.end()};
    }
    std::ostringstream out, err;
};

TEST_F(CheckModuleCommand, SummarisesTheEmbeddedModule) {
    host::check_module(std::nullopt, false, out, err);
    EXPECT_EQ(out.str(),
              "channels: 4\n"
              "positions played: 11 (0 to 10, then back to 0)\n"
              "patterns used: 0 1 3 4 5\n"
              "instruments: 7 records; cells use 2 3 4 5 6\n"
              "effects used: 3 4 5 B\n"
              "one pass: 70.37 s (704 rows, 4928 ticks at 70.03 ticks a second)\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(CheckModuleCommand, APassFollowsJumpsAndSpeedChanges) {
    auto m = program_module();
    // Position 0 plays 16 rows at speed 2, then jumps to position 3 (C03), whose pattern
    // sets 7; play goes on to the end and restarts at 2, and the pass ends when it comes
    // back to position 3.
    const std::size_t row15 = 774 + 5 * 1024 + 15 * 16;
    for (std::size_t k = 0; k < 4; ++k) m[row15 + 4 * k + 2] = m[row15 + 4 * k + 3] = 0;
    m[row15 + 2] = 0x0C;
    m[row15 + 3] = 3;
    m[774 + 5 * 1024 + 12 + 3] = 2;  // B02 on pattern 5's first row
    m[25] = '0';
    m[26] = '2';
    host::check_module(file("jumps.mod", m), false, out, err);
    EXPECT_THAT(out.str(), HasSubstr("positions played: 11 (0 to 10, then back to 2)\n"));
    // 16 rows x 2 + 8 positions x 64 rows x 7 + position 2's 64 rows x 7.
    EXPECT_THAT(out.str(), HasSubstr("(592 rows, 4064 ticks"));
    // The intro's last rows, with the song's only 3xx, are jumped over.
    EXPECT_THAT(out.str(), HasSubstr("effects used: 4 5 B C\n"));
}

// What record counts as the song's passes: the first from the start, each later one from
// the row the song comes back to, at the speed the pass before left.
TEST_F(CheckModuleCommand, LaterPassesStartWhereTheSongComesBack) {
    const auto passes = [](const std::vector<std::uint8_t>& m) {
        const host::SongPasses p = host::song_passes(m);
        return std::pair(p.first_ticks, p.later_ticks);
    };
    EXPECT_EQ(passes(program_module()), std::pair(4928ul, 4928ul));
    // Pattern 5, played first, without its B07: its 64 rows go at the start speed of 4 the
    // first time and at the song's 7 ever after.
    auto slow_start = program_module();
    slow_start[774 + 5 * 1024 + 12 + 2] = slow_start[774 + 5 * 1024 + 12 + 3] = 0;
    EXPECT_EQ(passes(slow_start), std::pair(4928ul - 64 * 3, 4928ul));
    // Back to position 2 at the end: the first pass plays positions 0 and 1 once more.
    auto restart = program_module();
    restart[25] = '0';
    restart[26] = '2';
    EXPECT_EQ(passes(restart), std::pair(4928ul, 4928ul - 2 * 64 * 7));
    EXPECT_EQ((host::SongPasses{100, 60, 1.0}.ticks(3)), 220ul);
}

// The fuzzer's limit cuts a run short, and says so.
TEST_F(CheckModuleCommand, ATickLimitEndsTheSongsRunEarly) {
    const host::SongRun cut = host::run_song(data::embedded_module(), 100);
    EXPECT_FALSE(cut.whole);
    EXPECT_LT(cut.rows, 100u);
    const host::SongRun whole = host::run_song(data::embedded_module());
    EXPECT_TRUE(whole.whole);
    EXPECT_EQ(whole.rows, 704u);
}

TEST_F(CheckModuleCommand, WritesEachErrorAndRefusesAnInvalidModule) {
    auto m = program_module();
    m[10] = 'F';
    m[11] = 'F';
    m[28] = '0';
    m[29] = '0';
    m[30] = '1';
    m[31] = '0';
    const auto path = file("bad.mod", m);
    EXPECT_THROW(host::check_module(path, false, out, err), host::UsageError);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(),
              path.string() +
                  ": channel field FF gives 0 channels; it must be 00 to FE (1 to 255 channels)\n" +
                  path.string() +
                  ": divisor 0010 is below 0200: the wait after each chip write would never end\n");
}

// The embedded module with divisor `divisor` and every cell of the patterns it plays
// (0, 1, 3, 4 and 5, 1,024 bytes each from byte 774) made `cell` at `row`, or at every
// row without one; its first row sets speed 1, so that every tick plays a row.
std::vector<std::uint8_t> every_tick_module(const char* divisor, std::array<std::uint8_t, 4> cell,
                                            std::optional<std::size_t> row = std::nullopt) {
    auto m = CheckModuleCommand::program_module();
    std::copy_n(divisor, 4, m.begin() + 28);
    for (const std::size_t p : {0u, 1u, 3u, 4u, 5u})
        for (std::size_t r = 0; r < 64; ++r)
            for (std::size_t k = 0; k < 4; ++k) {
                const std::array<std::uint8_t, 4> here =
                    !row || r == *row ? cell : std::array<std::uint8_t, 4>{};
                const std::size_t at = 774 + p * 1024 + r * 16 + k * 4;
                std::copy(here.begin(), here.end(), m.begin() + static_cast<std::ptrdiff_t>(at));
            }
    m[774 + 5 * 1024 + 2] = 0x0B;  // B01 in pattern 5's first cell: position 0 plays it
    m[774 + 5 * 1024 + 3] = 1;
    return m;
}

// Each chip write waits on the timer's count, so a row that loads an instrument in every
// channel takes some 6 ms: past a divisor of 0300's 0.64 ms, within the program's own.
TEST_F(CheckModuleCommand, RefusesAModuleWhoseTickOutlastsTheTimeToTheNext) {
    const std::array<std::uint8_t, 4> note_and_instrument{0x41, 2, 0, 0};
    const struct {
        const char* name;
        std::vector<std::uint8_t> module;
        const char* refused_with;  // nullptr: accepted
    } cases[] = {
        {"an instrument every tick at 0300", every_tick_module("0300", note_and_instrument),
         "position 0 (pattern 5), row 0: a tick's work takes 6.01 ms, longer than the 0.64 ms "
         "from one tick to the next that divisor 0300 gives; the picture would stand still"},
        {"one such row", every_tick_module("0300", note_and_instrument, 37),
         "position 0 (pattern 5), row 37: a tick's work takes 6.01 ms, longer than the 0.64 ms"},
        {"empty rows at 0300", every_tick_module("0300", {}), nullptr},
        {"an instrument every tick at the song's 428F",
         every_tick_module("428F", note_and_instrument), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        out.str("");
        err.str("");
        const auto path = file("ticks.mod", c.module);
        if (c.refused_with) {
            EXPECT_THROW(host::check_module(path, false, out, err), host::UsageError);
            EXPECT_THAT(err.str(), HasSubstr(path.string() + ": " + c.refused_with));
        } else {
            EXPECT_NO_THROW(host::check_module(path, false, out, err)) << err.str();
        }
    }
}

TEST_F(CheckModuleCommand, ShowsTheFirstTenErrorsUnlessAllAreAskedFor) {
    // Instrument 9 of 7 in each of 4 cells of 64 rows of 5 patterns: 1,280 errors.
    const auto path = file("many.mod", every_tick_module("428F", {0, 9, 0, 0}));
    EXPECT_THROW(host::check_module(path, false, out, err), host::UsageError);
    std::vector<std::string> lines;
    for (std::istringstream in(err.str()); std::getline(in, lines.emplace_back());) {
    }
    lines.pop_back();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], path.string() +
                            ": pattern 0, row 0, channel 0: instrument 9 is above "
                            "the 7 records");
    EXPECT_EQ(lines[10],
              path.string() + ": and 1270 more; retrace-tool check-module --all lists every one");
    err.str("");
    try {
        host::check_module(path, true, out, err);
        FAIL() << "accepted";
    } catch (const host::UsageError& e) {
        EXPECT_STREQ(e.what(), (path.string() + " is not a valid module (1280 errors)").c_str());
    }
    const std::string every = err.str();
    EXPECT_EQ(std::count(every.begin(), every.end(), '\n'), 1280);
}

TEST_F(CheckModuleCommand, AcceptsAFileOfExactly65536BytesAndRefusesALongerOne) {
    auto m = program_module();
    m.resize(65536);
    host::check_module(file("full.mod", m), false, out, err);
    EXPECT_THAT(out.str(), HasSubstr("channels: 4\n"));
    m.push_back(0);
    EXPECT_THROW(host::check_module(file("long.mod", m), false, out, err), host::UsageError);
}

TEST_F(CheckModuleCommand, AFileThatWillNotOpenIsBadInput) {
    EXPECT_THROW(host::check_module(std::filesystem::path(testing::TempDir()) / "no-such.mod",
                                    false, out, err),
                 host::UsageError);
}

}  // namespace
