// The chip's voices, each what it adds to the sum that the DAC is given: the nine
// channels, and in rhythm mode the five drums that channels 6-8 become (those three then
// add nothing as channels). The voices of a sample add up to the sum exactly, so that a
// listener given some of them hears what the chip would make of those alone.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/opl2/tables.h"

namespace machine::opl2 {

// After the channels, the drums, in the order of the channels they play on.
inline constexpr int kBassDrum = kChannels;       // channel 6, both operators (slots 12, 15)
inline constexpr int kHiHat = kChannels + 1;      // channel 7's first operator (slot 13)
inline constexpr int kSnareDrum = kChannels + 2;  // channel 7's second (slot 16)
inline constexpr int kTomTom = kChannels + 3;     // channel 8's first (slot 14)
inline constexpr int kTopCymbal = kChannels + 4;  // channel 8's second (slot 17)
inline constexpr int kVoices = kChannels + 5;

using VoiceMask = std::uint16_t;  // bit v: voice v
inline constexpr VoiceMask kAllVoices = (1u << kVoices) - 1;

// The channel whose registers a voice plays from.
constexpr int channel_of_voice(int voice) {
    if (voice < kChannels) return voice;
    return voice == kBassDrum ? 6 : voice <= kSnareDrum ? 7 : 8;
}

// The voices that play from these channels (bit c: channel c), drums included.
constexpr VoiceMask voices_of_channels(std::uint16_t channels) {
    VoiceMask voices = 0;
    for (int v = 0; v < kVoices; ++v)
        if (channels & (1u << channel_of_voice(v)))
            voices = static_cast<VoiceMask>(voices | 1u << v);
    return voices;
}

// Each voice's samples, in the order generate() made them.
using VoiceSamples = std::array<std::vector<std::int16_t>, kVoices>;

}  // namespace machine::opl2
