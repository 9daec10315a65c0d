// A WAV file of signed 16-bit samples, mono or stereo, streamed block by block into an
// OutputFile or a byte vector (the page's saves). finish() completes the file's header;
// committing the OutputFile stays with its owner, as for every other writer here.
//
// The bytes are those libsndfile writes for the same sound and tags, as the recorder's files
// were first made, so that its files keep their digests:
//
//   plain form (32-bit lengths)          64-bit form, closed short      64-bit form (RF64)
//   "RIFF" size "WAVE"                   "RIFF" size "WAVE"             "RF64" FFFFFFFF "WAVE"
//                                        "JUNK" 24 zero bytes           "ds64" 28: RIFF size,
//                                                                         data size, samples
//                                                                         (64-bit), table 0
//   "fmt " 16: PCM                       "fmt " 40: extensible PCM      "fmt " 40: the same
//                                        "fact" 4: samples              "JUNK" 0
//   ["LIST" "INFO" INAM title ISFT software]   (each string NUL-ended, padded to an even size)
//   "data" size, samples (little-endian) "data" size                    "data" FFFFFFFF
//
// All three forms put the samples at the same place, so the form can be chosen at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/io/output_file.h"

namespace host {

// The longest sound the tools write: a day, a bound on a run that has hung, and on a
// log's waits.
inline constexpr double kMaxSoundSeconds = 24 * 3600.0;

// The software the tools' WAV files name. They were first made by libsndfile, which took
// a software string that names it without adding its version; ours writes the same bytes
// and keeps the strings, so that the files keep their digests.
inline constexpr const char* kRecordWavSoftware = "retrace-tool record (libsndfile)";
inline constexpr const char* kVgm2WavSoftware = "retrace-tool vgm2wav (libsndfile)";

class WavWriter {
public:
    // The samples a plain WAV file holds: its lengths are 32-bit byte counts, and a
    // header (of a size the tags choose) shares the first of them with the data.
    static constexpr std::uint64_t kPlainSamples = (0xFFFF'FFFFull - 0x1'0000) / 2;

    // A file that may grow past kPlainSamples, by `most_samples`, is written in the
    // 64-bit form, which becomes a plain WAV file again when it is closed short enough.
    // Without that bound, a plain file that refuses to grow past its limit. With two
    // channels, samples come as left-right frames, and the bound counts frames.
    WavWriter(OutputFile& file, int sample_rate, std::optional<std::uint64_t> most_samples = {},
              int channels = 1);
    // Into `out`, which must be empty.
    WavWriter(std::vector<unsigned char>& out, int sample_rate,
              std::optional<std::uint64_t> most_samples = {}, int channels = 1);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // A title and the software that made the file, as the strings of a LIST INFO chunk
    // (an empty one left out); before the first write.
    void tag(const std::string& title, const std::string& software);
    void write(std::span<const std::int16_t> samples);
    // Writes the final lengths into the header; nothing may be written after it.
    void finish();

private:
    using Bytes = std::span<const unsigned char>;
    WavWriter(std::function<void(Bytes)> append, std::function<void(Bytes)> put_header,
              std::string name, int sample_rate, std::optional<std::uint64_t> most_samples,
              int channels);
    std::vector<unsigned char> header() const;
    void begin();

    std::function<void(Bytes)> append_;
    std::function<void(Bytes)> put_header_;
    std::string name_;  // as messages name it
    std::uint32_t sample_rate_;
    std::uint16_t channels_;
    bool large_;
    std::uint64_t limit_;  // in samples; the plain form's, or none
    std::string title_, software_;
    bool begun_ = false;  // the header's place taken
    std::uint64_t written_ = 0;
    std::vector<unsigned char> block_;
};

}  // namespace host
