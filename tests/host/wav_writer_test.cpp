// Our WAV writer makes the bytes libsndfile makes for the same sound and tags, in each of the
// forms (plain, and the 64-bit one closed short), so that files made before and after keep
// their digests; into a file or into memory alike.
#include "host/formats/wav_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Case {
    const char* what;
    int rate;
    bool large;  // may pass the plain form's limit
    std::string title, software;
    std::size_t samples;
};

// What libsndfile writes, as the recorder once had it write its files.
std::vector<unsigned char> libsndfile_bytes(const fs::path& path, const Case& c,
                                            const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = 1;
    info.format = (c.large ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sound) return {};
    if (c.large) sf_command(sound, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (!c.title.empty()) sf_set_string(sound, SF_STR_TITLE, c.title.c_str());
    if (!c.software.empty()) sf_set_string(sound, SF_STR_SOFTWARE, c.software.c_str());
    // In blocks, as the recorder writes.
    for (std::size_t at = 0; at < samples.size(); at += 1000)
        sf_write_short(sound, samples.data() + at,
                       static_cast<sf_count_t>(std::min<std::size_t>(1000, samples.size() - at)));
    sf_close(sound);
    return read_all(path);
}

class WavWriterTest : public ScratchDirTest {};

TEST_F(WavWriterTest, TheBytesAreLibsndfilesForTheSameSoundAndTags) {
    const std::string software = "retrace-tool record (libsndfile)";
    const Case cases[] = {
        {"the recorder's", 49'716, false, "retrace", software, 49'716},
        {"no tags, as vgm2wav's", 44'100, false, "", "", 3'001},
        {"a title of odd length", 48'000, false, "a song", software, 17},
        {"a title of even length", 48'000, false, "songs!", software, 17},
        {"a title and no software", 8'000, false, "x", "", 5},
        {"software and no title", 8'000, false, "", software, 5},
        {"UTF-8 in the title", 49'716, false, "ch\xc3\xa2teau", software, 2'000},
        {"one sample", 49'716, false, "retrace", software, 1},
        {"the 64-bit form closed short", 49'716, true, "retrace", software, 10'000},
        {"the 64-bit form with no tags", 44'100, true, "", "", 7},
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> samples(c.samples);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 40'503u));
        const std::optional<std::uint64_t> most =
            c.large ? std::optional(host::WavWriter::kPlainSamples + 1) : std::nullopt;

        std::vector<unsigned char> ours;
        host::WavWriter wav(ours, c.rate, most);
        wav.tag(c.title, c.software);
        for (std::size_t at = 0; at < samples.size(); at += 999)
            wav.write(
                std::span(samples).subspan(at, std::min<std::size_t>(999, samples.size() - at)));
        wav.finish();

        {
            host::OutputFile file(dir / "ours.wav");
            host::WavWriter to_file(file, c.rate, most);
            to_file.tag(c.title, c.software);
            to_file.write(samples);
            to_file.finish();
            file.commit();
        }
        EXPECT_EQ(ours, libsndfile_bytes(dir / "theirs.wav", c, samples)) << c.what;
        EXPECT_EQ(read_all(dir / "ours.wav"), ours) << c.what << ": into a file";
    }
}

// With no samples libsndfile's RIFF size leaves out its own tags; ours counts every byte
// after it, as the format has it.
TEST_F(WavWriterTest, AFileOfNoSamplesCountsItsTagsInItsSize) {
    std::vector<unsigned char> out;
    host::WavWriter wav(out, 49'716);
    wav.tag("retrace", "test");
    wav.finish();
    // RIFF and WAVE 12, fmt 24, LIST 42 (INFO, INAM of 8 and ISFT of 6), data 8.
    ASSERT_EQ(out.size(), 86u);
    const std::uint32_t riff_size = out[4] | out[5] << 8 | out[6] << 16 | out[7] << 24;
    EXPECT_EQ(riff_size, out.size() - 8);
    EXPECT_EQ(std::string(out.end() - 8, out.end() - 4), "data");
}

}  // namespace
