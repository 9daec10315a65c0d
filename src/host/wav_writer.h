// A WAV file of mono signed 16-bit samples, streamed into an OutputFile block by block.
// finish() completes the file's header; committing the OutputFile stays with its owner,
// as for every other writer here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/output_file.h"

struct sf_private_tag;

namespace host {

class WavWriter {
public:
    WavWriter(OutputFile& file, int sample_rate);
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
    OutputFile& file_;
    sf_private_tag* sound_ = nullptr;
};

}  // namespace host
