// --channels DIR: each of the chip's voices as a WAV of its own, mono 16-bit at the chip's
// 49,716 Hz, sample for sample beside the mix: DIR/channel-1.wav to channel-9.wav and,
// where rhythm mode made them sound, DIR/bass-drum.wav, hi-hat.wav, snare-drum.wav,
// tom-tom.wav and top-cymbal.wav. Each holds what its voice adds to the sum the chip's
// DAC is given (machine/opl2/voices.h), so that together they add up to the mix before
// the DAC rounds it. The directory appears, complete, only when it is placed.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/formats/wav_writer.h"
#include "host/io/output_file.h"
#include "host/outputs/frame_directory.h"
#include "machine/opl2/voices.h"

namespace host {

class VoiceWavs {
public:
    // `most_samples` as WavWriter takes it; `option` names DIR in its errors.
    VoiceWavs(const std::filesystem::path& directory, const std::string& option,
              const std::string& title, const std::string& software,
              std::optional<std::uint64_t> most_samples);
    ~VoiceWavs();

    void write(const machine::opl2::VoiceSamples& voices);
    // The files finished in the directory, which is then ready to be placed.
    void finish();
    NewFolder& directory() { return directory_; }

    static std::string file_name(int voice);

private:
    struct Voice {
        std::unique_ptr<OutputFile> file;
        std::unique_ptr<WavWriter> wav;
        bool sounded = false;
    };
    NewFolder directory_;
    std::array<Voice, machine::opl2::kVoices> voices_;
};

}  // namespace host
