#include "host/outputs/voice_wavs.h"

#include <algorithm>

namespace host {

namespace {

namespace opl2 = machine::opl2;

const char* drum_name(int voice) {
    switch (voice) {
        case opl2::kBassDrum: return "bass-drum";
        case opl2::kHiHat: return "hi-hat";
        case opl2::kSnareDrum: return "snare-drum";
        case opl2::kTomTom: return "tom-tom";
        default: return "top-cymbal";
    }
}

}  // namespace

std::string VoiceWavs::file_name(int voice) {
    if (voice < opl2::kChannels) return "channel-" + std::to_string(voice + 1) + ".wav";
    return std::string(drum_name(voice)) + ".wav";
}

VoiceWavs::VoiceWavs(const std::filesystem::path& directory, const std::string& option,
                     const std::string& title, const std::string& software,
                     std::optional<std::uint64_t> most_samples)
    : directory_(directory, option) {
    for (int v = 0; v < opl2::kVoices; ++v) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        voice.file = std::make_unique<OutputFile>(directory_.path_of(file_name(v)));
        voice.wav = std::make_unique<WavWriter>(*voice.file, machine::kSampleRate, most_samples);
        const std::string name =
            v < opl2::kChannels ? "channel " + std::to_string(v + 1) : std::string(drum_name(v));
        voice.wav->tag(title + ": " + name, software);
    }
}

VoiceWavs::~VoiceWavs() = default;

void VoiceWavs::write(const opl2::VoiceSamples& voices) {
    for (std::size_t v = 0; v < voices.size(); ++v) {
        Voice& voice = voices_[v];
        voice.wav->write(voices[v]);
        voice.sounded = voice.sounded || std::any_of(voices[v].begin(), voices[v].end(),
                                                     [](std::int16_t s) { return s != 0; });
    }
}

void VoiceWavs::finish() {
    // A drum that never sounded was never a drum: rhythm mode was off. Its file is left
    // out: its OutputFile goes, uncommitted, before the directory is placed.
    for (int v = 0; v < opl2::kVoices; ++v) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        voice.wav->finish();
        if (v < opl2::kChannels || voice.sounded) {
            voice.file->commit();
        } else {
            voice.wav.reset();
            voice.file.reset();
        }
    }
    directory_.finish();
}

}  // namespace host
