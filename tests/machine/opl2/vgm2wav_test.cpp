// vgm2wav: the log's timing, the commands it reads and skips, and the files it refuses.
#include "host/vgm2wav.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "chip.h"
#include "host/output_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A VGM image: a 1.51 header of 0x60 bytes with the YM3812 clock (an older one of 0x40),
// then `commands`.
Bytes vgm(const Bytes& commands, std::uint32_t version = 0x151, std::uint32_t data_offset = 0x2C) {
    // Zero-filled, so each header field not set below reads as 0.
    Bytes file(version >= 0x151 ? 0x60 : 0x40, 0);
    const auto put32 = [&file](std::size_t at, std::uint32_t v) {
        // Lowest byte first: 0x151 becomes 51 01 00 00.
        for (int i = 0; i < 4; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'V', file[1] = 'g', file[2] = 'm', file[3] = ' ';
    // The data offset counts from its own field, so the default leads to 0x34 + 0x2C = 0x60, the
    // first byte after the longer header.
    put32(0x08, version);
    put32(0x34, data_offset);
    // Offset 0x50 lies outside the 0x40-byte header, so writing the clock for an older version
    // would run past the vector.
    if (version >= 0x151) put32(0x50, 3'579'545);
    file.insert(file.end(), commands.begin(), commands.end());
    // This length leaves out the four bytes before the field and counts the commands, so it has to
    // come after they are appended.
    put32(0x04, static_cast<std::uint32_t>(file.size() - 4));
    return file;
}

// Joins the blocks render_vgm hands over into one run of samples; an exception from it passes
// through to the caller, which the refusal test relies on.
std::vector<std::int16_t> render(const Bytes& file) {
    std::vector<std::int16_t> out;
    host::render_vgm(file, [&out](std::span<const std::int16_t> s) {
        out.insert(out.end(), s.begin(), s.end());
    });
    return out;
}

// Channel 3's carrier keyed at full level: the writes as (register, value).
const std::vector<std::pair<std::uint8_t, std::uint8_t>> kTone = {
    {0x2B, 0x21}, {0x4B, 0x00}, {0x6B, 0xF0}, {0xA3, 0x44}, {0xB3, 0x32}};

// Each write takes three bytes, 0x5A, register and value, and no log time, so all five fall on the
// same sample, the key-on last.
Bytes tone_commands() {
    Bytes c;
    for (const auto& [reg, value] : kTone) c.insert(c.end(), {0x5A, reg, value});
    return c;
}

TEST(Vgm2Wav, WritesLandOnTheSampleTheirLogTimeFallsIn) {
    // 100 log samples of silence, the tone, one second (0x61 44100), the end.
    Bytes commands = {0x61, 100, 0};
    const Bytes tone = tone_commands();
    commands.insert(commands.end(), tone.begin(), tone.end());
    commands.insert(commands.end(), {0x61, 0x44, 0xAC, 0x66});
    const auto out = render(vgm(commands));
    // The log counts 44,100 samples a second and the chip 49,716. The total is rounded down once:
    // 44,200 log samples give 49,828. An ASSERT, because the subtraction of 112 below would wrap
    // on a shorter output.
    ASSERT_EQ(out.size(), (100u + 44100u) * 49716u / 44100u);

    opl2_test::Chip chip;
    chip.skip(100 * 49716 / 44100);  // 112
    for (const auto& [reg, value] : kTone) chip.write(reg, value);
    const auto expected = chip.run(out.size() - 112);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 112, [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 112));
}

TEST(Vgm2Wav, ShortWaitsAndSkippedCommandsKeepTheTiming) {
    // 0x62 (735), 0x63 (882), 0x7F (16), with a PSG write, a data block and a
    // four-operand command between them: 1633 log samples in all.
    Bytes commands = {0x62, 0x50, 0x9F, 0x63, 0x67, 0x66, 0x00, 3, 0, 0,
                      0,    1,    2,    3,    0xE0, 0,    0,    0, 0, 0x7F};
    const Bytes tone = tone_commands();
    commands.insert(commands.end(), tone.begin(), tone.end());
    // 0x70 waits one log sample, just enough to hear the tone: 1634 log samples make 1842 output
    // samples, while the key-on falls on sample 1840. That sample is still silent, so index 1841,
    // the last one, is the first to sound.
    commands.insert(commands.end(), {0x70, 0x66});
    const auto out = render(vgm(commands));
    EXPECT_EQ(out.size(), 1634u * 49716u / 44100u);
    const std::size_t keyed = 1633u * 49716u / 44100u;
    EXPECT_EQ(opl2_test::peak(std::span(out).first(keyed + 1)), 0);
    EXPECT_NE(out[keyed + 1], 0);
}

TEST(Vgm2Wav, OldVersionsStartTheDataAfterTheHeader) {
    // Before 1.50 the data-offset field does not exist: whatever it holds is ignored.
    const Bytes commands = {0x61, 0x10, 0x00, 0x66};
    // Followed, 0xFFFF would lead far past the end and the file would be refused; 18 samples show
    // that reading began at 0x40.
    EXPECT_EQ(render(vgm(commands, 0x110, 0xFFFF)).size(), 16u * 49716u / 44100u);
}

TEST(Vgm2Wav, RefusesFilesItCannotReadWhole) {
    const std::pair<const char*, Bytes> bad[] = {
        {"not VGM",
         [] {
             Bytes f = vgm({0x66});
             f[0] = 'X';
             return f;
         }()},
        {"header cut short",
         [] {
             Bytes f = vgm({0x66});
             // Keeps the signature and version but ends before the data-offset field at 0x34.
             f.resize(0x30);
             return f;
         }()},
        {"no end command", vgm({0x61, 1, 0})},
        {"operand cut short", vgm({0x5A, 0x20})},
        {"wait cut short", vgm({0x61, 1})},
        {"data block past the end", vgm({0x67, 0x66, 0x00, 0xFF, 0, 0, 0, 1, 0x66})},
        {"data offset past the end", vgm({0x66}, 0x151, 0x1000)},
        {"data offset into the header", vgm({0x66}, 0x151, 0x04)},
        {"unknown command", vgm({0x01, 0x66})},
    };
    // Each image breaks one thing. The data block claims 255 bytes where two remain; offset 0x04
    // leads to 0x38, inside the header, and 0x1000 to 0x1034, beyond a file of 0x61 bytes.
    for (const auto& [what, file] : bad) EXPECT_THROW(render(file), host::UsageError) << what;
}

TEST(Vgm2Wav, WritesAWavAndNothingForABadFile) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("vgm2wav-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write_file = [](const std::filesystem::path& path, const Bytes& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // vgm2wav opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    write_file(dir / "good.vgm", vgm({0x61, 0x44, 0xAC, 0x66}));
    host::vgm2wav(dir / "good.vgm", dir / "good.wav");
    std::ifstream wav(dir / "good.wav", std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(wav), std::istreambuf_iterator<char>()};
    // A 44-byte header, then two bytes for each of the 49,716 samples that one second of log time
    // gives.
    ASSERT_EQ(bytes.size(), 44u + 2u * 49716u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, 49716);  // sample rate

    // The wait is valid but no 0x66 follows, so the failure comes from the commands, not the
    // header.
    write_file(dir / "bad.vgm", vgm({0x61, 1, 0}));
    EXPECT_THROW(host::vgm2wav(dir / "bad.vgm", dir / "bad.wav"), host::UsageError);
    EXPECT_THROW(host::vgm2wav(dir / "missing.vgm", dir / "missing.wav"), host::UsageError);
    // With the known files gone, anything still in the directory, under whatever name, came from
    // one of the two failed conversions.
    std::filesystem::remove(dir / "good.vgm");
    std::filesystem::remove(dir / "bad.vgm");
    std::filesystem::remove(dir / "good.wav");
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a partial output was left behind";
    std::filesystem::remove_all(dir);
}

}  // namespace
