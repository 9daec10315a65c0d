// vgm2wav: the log's timing, the commands it reads and skips, and the files it refuses.
#include "host/tools/vgm2wav.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../machine/opl2/chip.h"
#include "file_size_limit.h"
#include "host/io/errors.h"
#include "host/tools/recorder.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Stores v low byte first over four bytes that must already exist: nothing here grows the file, so
// at + 4 may not exceed its size. A value of 0x2C is stored as 2C 00 00 00.
void put32(Bytes& file, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A VGM image: a 1.51 header of 0x60 bytes with the YM3812 clock (an older one of 0x40),
// then `commands`, which start at offset 0x60 (or 0x40).
Bytes vgm(const Bytes& commands, std::uint32_t version = 0x151, std::uint32_t data_offset = 0x2C,
          std::uint32_t ym3812_clock = 3'579'545) {
    // The fields below are written at fixed offsets before the commands are appended, so the
    // header needs its full size from the start.
    Bytes file(version >= 0x151 ? 0x60 : 0x40, 0);
    file[0] = 'V', file[1] = 'g', file[2] = 'm', file[3] = ' ';
    put32(file, 0x08, version);
    // The offset counts from the field itself: 0x34 + 0x2C = 0x60, the first byte after the longer
    // header.
    put32(file, 0x34, data_offset);
    // Offset 0x50 lies beyond a header of 0x40 bytes, so storing the clock for an older version
    // would write past the vector.
    if (version >= 0x151) put32(file, 0x50, ym3812_clock);
    file.insert(file.end(), commands.begin(), commands.end());
    // Done last because the size must include the commands. The field counts from its own offset,
    // 0x04, hence the 4 taken off.
    put32(file, 0x04, static_cast<std::uint32_t>(file.size() - 4));
    return file;
}

std::vector<std::int16_t> render(const Bytes& file) {
    std::vector<std::int16_t> out;
    // Each span is copied onto the end of out, so the result does not depend on how the renderer
    // divides its output.
    host::render_vgm(file, [&out](std::span<const std::int16_t> s) {
        out.insert(out.end(), s.begin(), s.end());
    });
    return out;
}

// Channel 3's carrier keyed at full level: the writes as (register, value).
const std::vector<std::pair<std::uint8_t, std::uint8_t>> kTone = {
    {0x2B, 0x21}, {0x4B, 0x00}, {0x6B, 0xF0}, {0xA3, 0x44}, {0xB3, 0x32}};

Bytes tone_commands() {
    Bytes c;
    // Each pair becomes a three-byte command, 0x5A, register, value, with no wait between them, so
    // the whole tone is keyed at one log sample.
    for (const auto& [reg, value] : kTone) c.insert(c.end(), {0x5A, reg, value});
    return c;
}

// Log time t stands for the middle of its 44,100th of a second, in chip samples of 288
// cycles of the crystal: floor((t + 1/2) x 3,125 / 2,772), a little over t x 49,716 / 44,100.
TEST(Vgm2Wav, WritesLandOnTheSampleTheirLogTimeFallsIn) {
    // 100 log samples of silence, the tone, one second (0x61 44100), the end.
    Bytes commands = {0x61, 100, 0};
    const Bytes tone = tone_commands();
    commands.insert(commands.end(), tone.begin(), tone.end());
    commands.insert(commands.end(), {0x61, 0x44, 0xAC, 0x66});
    const auto out = render(vgm(commands));
    ASSERT_EQ(out.size(), 49'829u);  // at 44,200

    opl2_test::Chip chip;
    chip.skip(113);  // at 100
    for (const auto& [reg, value] : kTone) chip.write(reg, value);
    const auto expected = chip.run(out.size() - 113);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 113, [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 113));
}

TEST(Vgm2Wav, ShortWaitsAndSkippedCommandsKeepTheTiming) {
    // 0x62 (735), 0x63 (882), 0x7F (16) and another chip's DAC write that waits 15 (0x8F),
    // with a PSG write, a data block and a four-operand command between them: 1648 log
    // samples before the tone, and two after it, in which its first sample is heard.
    Bytes commands = {0x62, 0x50, 0x9F, 0x63, 0x67, 0x66, 0x00, 3, 0,    0,   0,
                      1,    2,    3,    0xE0, 0,    0,    0,    0, 0x7F, 0x8F};
    const Bytes tone = tone_commands();
    commands.insert(commands.end(), tone.begin(), tone.end());
    commands.insert(commands.end(), {0x71, 0x66});
    const auto out = render(vgm(commands));
    ASSERT_EQ(out.size(), 1'860u);     // at 1,650
    const std::size_t keyed = 1'858u;  // at 1,648
    EXPECT_EQ(opl2_test::peak(std::span(out).first(keyed + 1)), 0);
    EXPECT_NE(out[keyed + 1], 0);
}

TEST(Vgm2Wav, OldVersionsStartTheDataAfterTheHeader) {
    // Before 1.50 the data-offset field does not exist: whatever it holds is ignored.
    const Bytes commands = {0x61, 0x10, 0x00, 0x66};
    EXPECT_EQ(render(vgm(commands, 0x110, 0xFFFF)).size(), 18u);
}

TEST(Vgm2Wav, FormatErrorsNameTheOffsetOrTheField) {
    const std::pair<Bytes, const char*> bad[] = {
        {[] {
             Bytes f = vgm({0x66});
             f[0] = 'X';
             return f;
         }(),
         "not a VGM file (no \"Vgm \" at offset 0)"},
        {[] {
             Bytes f = vgm({0x66});
             f.resize(0x30);
             return f;
         }(),
         "48 bytes, shorter than its header (0x40)"},
        {vgm({0x61, 1, 0}), "runs to the end of the file (offset 0x63) without its end command"},
        {vgm({0x62, 0x5A, 0x20}), "command 0x5A at offset 0x61 is cut short"},
        {vgm({0x61, 1}), "command 0x61 at offset 0x60 is cut short"},
        {vgm({0x67, 0x66, 0x00, 0xFF, 0, 0, 0, 1, 0x66}),
         "command 0x67 at offset 0x60 is cut short"},
        // Sizes and offsets are counted in 64 bits, where a 32-bit size_t would wrap: the
        // block's 7 bytes and a size of 0xFFFFFFF9 would take none, one of 0xFFFFFFFF six.
        {vgm({0x67, 0x66, 0x00, 0xF9, 0xFF, 0xFF, 0xFF, 0x66}),
         "command 0x67 at offset 0x60 is cut short: it takes 4294967296 bytes"},
        {vgm({0x67, 0x66, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x66}),
         "command 0x67 at offset 0x60 is cut short: it takes 4294967302 bytes"},
        {vgm({0x66}, 0x151, 0x1000), "bad data offset 0x1000 (header field 0x34): past the end"},
        {vgm({0x66}, 0x151, 0xFFFFFFFF),
         "bad data offset 0xFFFFFFFF (header field 0x34): past the end"},
        {vgm({0x66}, 0x151, 0x04), "bad data offset 0x04 (header field 0x34): it points into"},
        {vgm({0x62, 0x63, 0x5A, 0x20, 0x01, 0x06, 0x66}), "unknown command 0x06 at offset 0x65"},
    };
    for (const auto& [file, message] : bad) {
        try {
            render(file);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const host::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(Vgm2Wav, OtherChipsCommandsAreCountedByChipInTheOrderTheyCome) {
    // Two PSG writes, the second YM3812, both ports and the DAC of the YM2612, a command
    // of a reserved range and one for a chip known by its byte only.
    const Bytes commands = {0x50, 0x9F, 0x5A, 0x20, 0x01, 0xAA, 0x20, 0x01, 0x52,
                            0x28, 0,    0x53, 0x28, 0,    0x50, 0x9F, 0x80, 0xC9,
                            0,    0,    0,    0xC4, 0,    0,    0,    0x66};
    const host::VgmContents contents = host::scan_vgm(vgm(commands));
    EXPECT_EQ(contents.ym3812_writes, 1u);
    // The list is compared in order. A chip keeps the place of its first command, so the later PSG
    // write adds to the first entry, and 0xC9 stands before 0xC4 because it came first. The
    // YM2612's 3 joins commands 0x52, 0x53 and 0x80.
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"SN76489", 2},
                                                                         {"second YM3812", 1},
                                                                         {"YM2612", 3},
                                                                         {"command 0xC9", 1},
                                                                         {"command 0xC4", 1}};
    EXPECT_EQ(contents.skipped, expected);
}

class Vgm2WavFiles : public ScratchDirTest {
protected:
    fs::path write(const std::string& name, const Bytes& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed back.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return dir / name;
    }
    fs::path write_gzipped(const std::string& name, const Bytes& bytes) {
        gzFile gz = gzopen((dir / name).c_str(), "wb");
        gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
        // Closing writes out what zlib still holds and the gzip trailer; until then the file is
        // not a whole gzip stream.
        gzclose(gz);
        return dir / name;
    }
    static Bytes read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts the entries directly in the directory, subdirectories and links included, so a
    // leftover under whatever name shows.
    std::size_t files() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    // Runs vgm2wav and gives back its warnings.
    std::string convert(const fs::path& in, const fs::path& out) {
        std::ostringstream warnings;
        // At 49716 samples a second, one second of log is exactly 49716 samples, which the file
        // sizes below count on. Exceptions pass through to the caller.
        host::vgm2wav(in, out, 49716, warnings);
        return warnings.str();
    }
};

TEST_F(Vgm2WavFiles, WritesAWavAndGzippedLogsTheSame) {
    Bytes commands = tone_commands();
    commands.insert(commands.end(), {0x61, 0x44, 0xAC, 0x66});
    EXPECT_EQ(convert(write("a.vgm", vgm(commands)), dir / "a.wav"), "");
    const Bytes wav = read(dir / "a.wav");
    // A 44-byte header, then one second of 16-bit mono samples at two bytes each.
    ASSERT_EQ(wav.size(), 44u + 2u * 49716u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 49716);  // sample rate

    // Known by the gzip magic, whatever the name.
    convert(write_gzipped("a.vgz", vgm(commands)), dir / "z.wav");
    convert(write_gzipped("gzipped.vgm", vgm(commands)), dir / "g.wav");
    EXPECT_EQ(read(dir / "z.wav"), wav);
    EXPECT_EQ(read(dir / "g.wav"), wav);
}

TEST_F(Vgm2WavFiles, OtherChipsAreSkippedWithAWarning) {
    // The one 0x5A write gives the log something to render; without it the file would be refused
    // instead of converted with a warning.
    const fs::path in = write("mixed.vgm", vgm({0x50, 0x9F, 0x5A, 0x20, 0x01, 0x50, 0x9F, 0xAA,
                                                0x20, 0x01, 0x61, 0x44, 0xAC, 0x66}));
    EXPECT_EQ(convert(in, dir / "mixed.wav"),
              in.string() +
                  ": warning: skipped 2 commands for the SN76489, 1 for the second "
                  "YM3812\n");
    EXPECT_EQ(read(dir / "mixed.wav").size(), 44u + 2u * 49716u);
}

TEST_F(Vgm2WavFiles, ALogOfAChipAtAnotherClockIsRenderedAtOursWithAWarning) {
    const Bytes commands = {0x5A, 0x20, 0x01, 0x61, 0x44, 0xAC, 0x66};
    // The ratio in the warning is 3579545 / 4000000 = 0.8949, shown as 0.895.
    const fs::path fast = write("fast.vgm", vgm(commands, 0x151, 0x2C, 4'000'000));
    EXPECT_EQ(convert(fast, dir / "fast.wav"),
              fast.string() +
                  ": warning: the header's YM3812 runs at 4000000 Hz; rendered at 3579545 Hz, "
                  "every pitch is 0.895 times the log's\n");
    // Waits are in log samples, not chip clocks, so another clock leaves the length at one second.
    EXPECT_EQ(read(dir / "fast.wav").size(), 44u + 2u * 49716u);
    // The dual-chip bit is not part of the clock.
    EXPECT_EQ(convert(write("dual.vgm", vgm(commands, 0x151, 0x2C, 3'579'545 | 1u << 30)),
                      dir / "dual.wav"),
              "");
}

TEST_F(Vgm2WavFiles, BadFilesAreRefusedNamingTheFileAndNothingIsWritten) {
    Bytes good = vgm({0x5A, 0x20, 0x01, 0x66});
    const Bytes gzipped = [&] {
        write_gzipped("good.vgz", good);
        return read(dir / "good.vgz");
    }();
    Bytes corrupt = gzipped;
    corrupt[corrupt.size() - 8] ^= 0xFF;  // the CRC
    const Bytes cut = Bytes(gzipped.begin(), gzipped.end() - 12);
    fs::create_directory(dir / "adir");
    // A file far too large for a log: refused from its size, not read.
    {
        std::ofstream huge(dir / "huge.vgm", std::ios::binary);
        huge.write(reinterpret_cast<const char*>(good.data()),
                   static_cast<std::streamsize>(good.size()));
    }
    fs::resize_file(dir / "huge.vgm", std::uintmax_t{3} << 30);
    fs::resize_file(write("huge.bin", {}), std::uintmax_t{3} << 30);

    // Waits of 65,535 log samples, 3 bytes each: a day of them is 174 kB.
    Bytes day = {0x5A, 0x20, 0x01};
    for (int i = 0; i < 58'141; ++i) day.insert(day.end(), {0x61, 0xFF, 0xFF});
    day.push_back(0x66);

    const std::pair<fs::path, std::string> bad[] = {
        {write("day.vgm", vgm(day)),
         ": it plays for 24:00:00, longer than the 24 hours vgm2wav renders"},
        {dir / "adir", ": Is a directory"},
        {dir / "missing.vgm", ": No such file or directory"},
        {"/dev/zero", ": not a VGM file"},
        {dir / "huge.vgm", ": larger than a YM3812 log can be (the limit is 1 GiB"},
        {dir / "huge.bin", ": not a VGM file"},
        {write("psg.vgm", vgm({0x50, 0x9F, 0x62, 0x66})),
         ": no YM3812 writes to render; skipped 1 command for the SN76489"},
        {write("second.vgm", vgm({0xAA, 0x20, 0x01, 0x66})),
         ": no YM3812 writes to render; skipped 1 command for the second YM3812"},
        {write("none.vgm", vgm({0x62, 0x66}, 0x151, 0x2C, 0)), ": no YM3812 writes to render"},
        {write("bad.vgm", vgm({0x61, 1, 0})), ": the log runs to the end"},
        {write("corrupt.vgz", corrupt), ": the gzipped data is corrupt"},
        {write("cut.vgz", cut), ": the gzipped data is cut short"},
        {write_gzipped("unknown.vgz", vgm({0x06, 0x66})),
         " (inflated): unknown command 0x06 at offset 0x60"},
    };
    const std::size_t before = files();
    for (const auto& [in, message] : bad) {
        try {
            convert(in, dir / "out.wav");
            ADD_FAILURE() << "accepted " << in;
        } catch (const host::UsageError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(in.string()), std::string::npos) << text;
            EXPECT_NE(text.find(message), std::string::npos) << text;
        }
    }
    EXPECT_EQ(files(), before) << "an output was left behind";
}

// A loop of an hour played 2,918,183,783 times: its length in chip samples once wrapped to
// 19 seconds in 64 bits, and was written. However often, more than a day is refused.
TEST_F(Vgm2WavFiles, ALoopPlayedTooOftenToCountIsRefusedAsLongerThanADay) {
    Bytes commands = {0x5A, 0x20, 0x01};
    for (int i = 0; i < 2'423; ++i) commands.insert(commands.end(), {0x61, 0xFF, 0xFF});
    commands.push_back(0x66);
    Bytes file = vgm(commands);
    put32(file, 0x1C, 0x63 - 0x1C);  // the loop: every wait
    put32(file, 0x20, 2'423 * 0xFFFF);
    const fs::path in = write("hour.vgm", file);
    const std::size_t before = files();
    for (const unsigned loops : {2'918'183'783u, 4'294'967'295u}) {
        std::ostringstream warnings;
        try {
            host::vgm2wav(in, dir / "out.wav", 49716, warnings, false, {.loops = loops});
            ADD_FAILURE() << "accepted --loops " << loops;
        } catch (const host::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("longer than the 24 hours vgm2wav renders"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(files(), before) << "an output was left behind";
}

// An hour of WAV is 358 MB: told of before it is begun, though the log is a few bytes.
TEST_F(Vgm2WavFiles, ALogOfMoreThanAnHourSaysHowLongItPlaysFirst) {
    Bytes commands = {0x5A, 0x20, 0x01};
    for (int i = 0; i < 2'500; ++i) commands.insert(commands.end(), {0x61, 0xFF, 0xFF});
    commands.push_back(0x66);
    const fs::path in = write("hours.vgm", vgm(commands));
    std::ostringstream warnings;
    {
        // Not the hours themselves: the first megabyte of them fails the write.
        const FileSizeLimit limit(1 << 20);
        EXPECT_THROW(host::vgm2wav(in, dir / "hours.wav", 49716, warnings), host::HostError);
    }
    EXPECT_EQ(warnings.str(),
              in.string() + ": warning: the log plays for 1:01:55; its WAV takes 0.4 GB\n");
    EXPECT_FALSE(fs::exists(dir / "hours.wav"));
}

// A log the recorder wrote comes back as the recorder's own WAV of the run, as long and
// with the same title; its samples differ, as each write moves by up to a chip sample
// (the log's times are 44,100ths of a second) and the chip's feedback spreads that on.
TEST_F(Vgm2WavFiles, TheRecordersLogRendersAsLongAsItsWavWithItsTitle) {
    struct Sound {
        sf_count_t frames = 0;
        std::string title;
    };
    const auto sound = [](const fs::path& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        Sound s;
        if (!file) return s;
        s.frames = info.frames;
        const char* title = sf_get_string(file, SF_STR_TITLE);
        s.title = title ? title : "";
        sf_close(file);
        return s;
    };
    for (const char* seconds : {"5", "33.3"}) {
        ASSERT_EQ(host::record(host::record_options(
                      {"--seconds", seconds, "--wav", dir / "run.wav", "--vgm", dir / "run.vgm"})),
                  0);
        convert(dir / "run.vgm", dir / "again.wav");
        const Sound recorded = sound(dir / "run.wav");
        const Sound rendered = sound(dir / "again.wav");
        EXPECT_NEAR(static_cast<double>(rendered.frames), static_cast<double>(recorded.frames), 1.0)
            << seconds;
        EXPECT_EQ(rendered.title, "retrace");
        EXPECT_EQ(recorded.title, "retrace");
    }
}

TEST_F(Vgm2WavFiles, AnOutputThatIsTheInputIsBadUsageAndLeavesIt) {
    const Bytes log = vgm({0x5A, 0x20, 0x01, 0x66});
    const fs::path in = write("x.vgm", log);
    fs::create_symlink(in, dir / "link.vgm");
    fs::create_hard_link(in, dir / "hard.vgm");
    for (const fs::path& out : {in, dir / "." / "x.vgm", dir / "link.vgm", dir / "hard.vgm"}) {
        EXPECT_THROW(convert(in, out), host::UsageError) << out;
        EXPECT_EQ(read(in), log) << out;
    }
    // No name at all is bad usage too, not a folder that cannot be written.
    EXPECT_THROW(convert(in, ""), host::UsageError);
}

}  // namespace
