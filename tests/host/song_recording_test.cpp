// retrace-tool record of whole songs: the passes it records, the VGM's loop point, the
// tags both files carry, and the WAV's sample rate and fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "data/module.h"
#include "host/formats/vgm_writer.h"
#include "host/tools/check_module.h"
#include "host/tools/recorder.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t u32(const Bytes& v, std::size_t at) {
    return v.at(at) | v.at(at + 1) << 8 | v.at(at + 2) << 16 | std::uint32_t{v.at(at + 3)} << 24;
}

// A WAV's chunks by their ids, each as the bytes it holds.
std::map<std::string, Bytes> chunks(const Bytes& wav) {
    std::map<std::string, Bytes> out;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::uint32_t size = u32(wav, at + 4);
        out[std::string(wav.begin() + static_cast<long>(at),
                        wav.begin() + static_cast<long>(at) + 4)] =
            Bytes(wav.begin() + static_cast<long>(at) + 8,
                  wav.begin() + static_cast<long>(at + 8 + size));
        at += 8 + size + (size & 1);
    }
    return out;
}

std::vector<std::int16_t> samples_of(const Bytes& wav) {
    const Bytes data = chunks(wav).at("data");
    std::vector<std::int16_t> out(data.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8);
    return out;
}

// The strings of a LIST INFO chunk by their ids.
std::map<std::string, std::string> info_strings(const Bytes& list) {
    std::map<std::string, std::string> out;
    EXPECT_EQ(std::string(list.begin(), list.begin() + 4), "INFO");
    for (std::size_t at = 4; at + 8 <= list.size();) {
        const std::uint32_t size = u32(list, at + 4);
        std::string text(list.begin() + static_cast<long>(at) + 8,
                         list.begin() + static_cast<long>(at + 8 + size));
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        out[std::string(list.begin() + static_cast<long>(at),
                        list.begin() + static_cast<long>(at) + 4)] = text;
        at += 8 + size + (size & 1);
    }
    return out;
}

// The eleven strings of a VGM's GD3 tag, as UTF-8 (all ours are ASCII).
std::vector<std::string> gd3_strings(const Bytes& vgm) {
    std::size_t at = 0x14 + u32(vgm, 0x14) + 12;
    std::vector<std::string> out(1);
    for (; at + 1 < vgm.size(); at += 2) {
        const unsigned c = vgm[at] | vgm[at + 1] << 8;
        if (c == 0)
            out.emplace_back();
        else
            out.back() += static_cast<char>(c);
    }
    out.pop_back();
    return out;
}

// The chip's registers as a log has set them by the time a player reaches byte `until`
// of it (or has made `most_writes` writes), and where in its samples that is; the replay
// stops there, or at the end command.
struct Replay {
    std::map<int, int> registers;
    std::uint64_t position = 0;
    std::size_t at = 0;
    std::vector<std::uint64_t> write_positions;
};

Replay replay(const Bytes& vgm, std::size_t until, std::size_t most_writes = SIZE_MAX) {
    Replay r;
    r.at = 0x34 + u32(vgm, 0x34);
    while (r.at < until && r.write_positions.size() < most_writes && vgm.at(r.at) != 0x66) {
        const unsigned char op = vgm[r.at];
        if (op == 0x5A) {
            r.registers[vgm[r.at + 1]] = vgm[r.at + 2];
            r.write_positions.push_back(r.position);
            r.at += 3;
        } else if (op == 0x61) {
            r.position += vgm[r.at + 1] | vgm[r.at + 2] << 8;
            r.at += 3;
        } else if (op == 0x62 || op == 0x63) {
            r.position += op == 0x62 ? 735 : 882;
            r.at += 1;
        } else {
            EXPECT_TRUE(op >= 0x70 && op <= 0x7F) << "command " << int{op};
            r.position += op - 0x70u + 1;
            r.at += 1;
        }
    }
    return r;
}

class SongRecording : public ScratchDirTest {
protected:
    // One pass of the embedded song as check-module counts it: 4,928 ticks, 70.37 s.
    static double pass_seconds() {
        const host::SongPasses song = host::song_passes(data::embedded_module());
        return static_cast<double>(song.first_ticks) / song.tick_rate;
    }
};

// Each tick of the program runs a few microseconds longer than the module's divisor
// makes it, as the player reprograms the timer (70.40 s a pass, not 70.37), and after Esc
// the program finishes its frame pass before it shuts down; a tenth of a second covers
// both.
constexpr double kSlack = 0.1;

TEST_F(SongRecording, WithoutSecondsItRecordsOnePassAndTheShutDown) {
    ASSERT_EQ(
        host::record(host::record_options({"--wav", dir / "song.wav", "--vgm", dir / "song.vgm"})),
        0);

    const double seconds =
        static_cast<double>(samples_of(read_all(dir / "song.wav")).size()) / 49'716.0;
    EXPECT_GT(seconds, pass_seconds());
    EXPECT_LT(seconds, pass_seconds() + kSlack);
    const Bytes vgm = read_all(dir / "song.vgm");
    EXPECT_NEAR(u32(vgm, 0x18) / 44'100.0, seconds, 0.001);
    // One pass has nothing to loop to.
    EXPECT_EQ(u32(vgm, 0x1C), 0u);
    EXPECT_EQ(u32(vgm, 0x20), 0u);
}

TEST_F(SongRecording, TwoPassesLoopSeamlesslyFromTheSecond) {
    ASSERT_EQ(host::record(host::record_options(
                  {"--loops", "2", "--vgm", dir / "song.vgm", "--wav", dir / "song.wav"})),
              0);
    const Bytes vgm = read_all(dir / "song.vgm");
    const std::size_t loop = 0x1C + u32(vgm, 0x1C);
    ASSERT_GT(loop, 0x1Cu);

    const Replay start = replay(vgm, loop);
    const Replay end = replay(vgm, vgm.size());
    ASSERT_EQ(start.at, loop) << "the loop point is not at a command";
    EXPECT_EQ(end.position, u32(vgm, 0x18));
    EXPECT_EQ(end.position - start.position, u32(vgm, 0x20));
    // A player going on from the loop point at the end finds the chip as the loop point
    // found it the first time...
    EXPECT_EQ(end.registers, start.registers);
    // ...which the song's start would not give: the first pass begins from the reset
    // chip and the player's start-up writes (nine key-offs and four settings), which the
    // song leaves long behind.
    const std::map<int, int> after_start{{0xB0, 0}, {0xB1, 0}, {0xB2, 0}, {0xB3, 0}, {0xB4, 0},
                                         {0xB5, 0}, {0xB6, 0}, {0xB7, 0}, {0xB8, 0}, {0xBD, 0xC0},
                                         {0x01, 0}, {0x04, 0}, {0x08, 0}};
    EXPECT_EQ(replay(vgm, vgm.size(), 13).registers, after_start);
    EXPECT_NE(start.registers, after_start);
    // The loop is one pass long, as the first pass is (to a tenth of a millisecond): the
    // first from the first tick's writes, after the start-up's, to the loop point.
    const std::uint64_t first_pass = start.position - start.write_positions.at(13);
    EXPECT_NEAR(static_cast<double>(u32(vgm, 0x20)), static_cast<double>(first_pass), 4.0);
    EXPECT_GT(u32(vgm, 0x20) / 44'100.0, pass_seconds());
    EXPECT_LT(u32(vgm, 0x20) / 44'100.0, pass_seconds() + kSlack);
    // The WAV holds both passes and the shut-down, which the looping log leaves out.
    const double wav_seconds =
        static_cast<double>(samples_of(read_all(dir / "song.wav")).size()) / 49'716.0;
    EXPECT_GT(wav_seconds, u32(vgm, 0x18) / 44'100.0);
    EXPECT_LT(wav_seconds, u32(vgm, 0x18) / 44'100.0 + kSlack);
}

TEST_F(SongRecording, TagsNameTheSongTheSystemAndTheMaker) {
    const auto module = data::embedded_module();
    std::ofstream(dir / "my song.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()),
               static_cast<std::streamsize>(module.size()));
    struct Case {
        std::optional<fs::path> module;
        std::string title;
    };
    for (const Case& c : {Case{std::nullopt, "retrace"}, Case{dir / "my song.bin", "my song"}}) {
        std::vector<std::string> words = {"--seconds",   "0.5",   "--wav",
                                          dir / "a.wav", "--vgm", dir / "a.vgm"};
        if (c.module) words.insert(words.end(), {"--module", *c.module});
        ASSERT_EQ(host::record(host::record_options(words)), 0);
        const auto info = info_strings(chunks(read_all(dir / "a.wav")).at("LIST"));
        EXPECT_EQ(info.at("INAM"), c.title);
        EXPECT_EQ(info.at("ISFT"), "retrace-tool record (libsndfile)");
        // Track, game, system, author (each in English, then Japanese), date, converter,
        // notes.
        EXPECT_EQ(gd3_strings(read_all(dir / "a.vgm")),
                  (std::vector<std::string>{c.title, "", "", "", "PC / YM3812", "", "retrace", "",
                                            "2026", "retrace-tool record", ""}));
    }
}

// The same run at the rates people use: each sample rate's own count of samples for the
// same time, and the same sound.
TEST_F(SongRecording, WavAtAnotherRateLastsAsLongAndSoundsTheSame) {
    ASSERT_EQ(host::record(host::record_options({"--seconds", "1", "--wav", dir / "chip.wav"})), 0);
    const auto chip = samples_of(read_all(dir / "chip.wav"));
    for (const int rate : {44'100, 48'000}) {
        const fs::path path = dir / (std::to_string(rate) + ".wav");
        ASSERT_EQ(host::record(host::record_options(
                      {"--seconds", "1", "--rate", std::to_string(rate), "--wav", path})),
                  0);
        const Bytes wav = read_all(path);
        EXPECT_EQ(u32(chunks(wav).at("fmt "), 4), static_cast<std::uint32_t>(rate));
        const auto out = samples_of(wav);
        EXPECT_EQ(out.size(), std::lround(static_cast<double>(chip.size()) * rate / 49'716.0));
        // Each output sample against the chip's sound at its time, by a straight line
        // between its samples. The chip's sound has much above 20 kHz, which the resampler
        // rightly takes out and a straight line does not, so the two differ by about 2%
        // of the sound's power; half a chip sample out of step, they would by 9%.
        double error = 0, level = 0;
        for (std::size_t i = 0; i + 2 < out.size(); ++i) {
            const double t = static_cast<double>(i) * 49'716.0 / rate;
            const auto k = static_cast<std::size_t>(t);
            const double expected =
                chip[k] + (t - static_cast<double>(k)) * (chip[k + 1] - chip[k]);
            error += (out[i] - expected) * (out[i] - expected);
            level += expected * expected;
        }
        EXPECT_LT(error, level * 0.04) << rate << " Hz";
    }
}

TEST_F(SongRecording, FadeChangesOnlyTheLastSeconds) {
    ASSERT_EQ(host::record(host::record_options({"--seconds", "2", "--wav", dir / "plain.wav"})),
              0);
    ASSERT_EQ(host::record(host::record_options(
                  {"--seconds", "2", "--wav", dir / "faded.wav", "--fade", "0.5"})),
              0);
    const auto plain = samples_of(read_all(dir / "plain.wav"));
    const auto faded = samples_of(read_all(dir / "faded.wav"));
    ASSERT_EQ(faded.size(), plain.size());
    const std::size_t length = 49'716 / 2;
    const std::size_t start = plain.size() - length;
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<long>(start), faded.begin()));
    for (std::size_t i = start; i < plain.size(); ++i) {
        const double gain = static_cast<double>(plain.size() - 1 - i) / length;
        ASSERT_NEAR(faded[i], plain[i] * gain, 0.5) << i;
    }
}

}  // namespace
