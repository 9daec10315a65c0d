// A WAV file of signed 16-bit samples, mono or stereo, streamed into an OutputFile block by block.
// finish() completes the file's header; committing the OutputFile stays with its owner,
// as for every other writer here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/io/output_file.h"

struct sf_private_tag;

namespace host {

// The longest sound the tools write: a day, a bound on a run that has hung, and on a
// log's waits.
inline constexpr double kMaxSoundSeconds = 24 * 3600.0;

class WavWriter {
public:
    // The samples a plain WAV file holds: its lengths are 32-bit byte counts, and a
    // header (of a size the tags choose) shares the first of them with the data.
    static constexpr std::uint64_t kPlainSamples = (0xFFFF'FFFFull - 0x1'0000) / 2;

    // A file that may grow past kPlainSamples, by `most_samples`, is written in the
    // 64-bit form, which becomes a plain WAV file again when it is closed short enough.
    // Without that bound, a plain file that refuses to grow past its limit.
    // With two channels, samples come as left-right frames, and the bound counts frames.
    WavWriter(OutputFile& file, int sample_rate, std::optional<std::uint64_t> most_samples = {},
              int channels = 1);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // A title and the software that made the file, as the strings of a LIST INFO chunk;
    // before the first write.
    void tag(const std::string& title, const std::string& software);
    void write(std::span<const std::int16_t> samples);
    // Writes the final lengths into the header; nothing may be written after it.
    void finish();

private:
    [[noreturn]] void fail();

    OutputFile& file_;
    sf_private_tag* sound_ = nullptr;
    std::uint64_t limit_;  // in samples; the plain form's, or none
    std::uint64_t written_ = 0;
};

}  // namespace host
