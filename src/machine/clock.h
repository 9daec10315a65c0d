// The virtual PC's one clock: cycles of the 14.31818 MHz crystal (315/22 MHz) that every
// other rate on the board is derived from, plus the VGA's own 25.175 MHz dot clock.
// All conversions are exact integer ratios; nothing is accumulated in floating point.
#pragma once

#include <cstdint>

namespace machine {

using Cycles = std::uint64_t;

// 315/22 MHz = 157,500,000 / 11 Hz.
inline constexpr std::uint64_t kOscillatorHzNum = 157'500'000;
inline constexpr std::uint64_t kOscillatorHzDen = 11;

// The 8253's input is the crystal divided by 12 (1.193182 MHz).
inline constexpr Cycles kCyclesPerPitClock = 12;
// The YM3812 runs from the crystal divided by 4, and makes one sample per 72 of its
// clocks: 288 crystal cycles a sample (49,716 Hz).
inline constexpr Cycles kCyclesPerSample = 288;
// The sample rate that files and devices are told: 3,579,545 / 72 = 49,715.9 Hz, to 2 ppm.
inline constexpr int kSampleRate = 49'716;

// VGA 70 Hz timing: 800 dots a line, 449 lines a frame, vertical retrace on two lines.
inline constexpr std::uint64_t kDotsPerLine = 800;
inline constexpr std::uint64_t kLinesPerFrame = 449;
inline constexpr std::uint64_t kRetraceLines = 2;
inline constexpr std::uint64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
// dots = cycles x 25,175,000 / (157,500,000 / 11) = cycles x 11,077 / 6,300.
inline constexpr std::uint64_t kDotsPerCycleNum = 11'077;
inline constexpr std::uint64_t kDotsPerCycleDen = 6'300;

// Seconds of virtual time to cycles, rounded down.
constexpr Cycles seconds_to_cycles(double seconds) {
    return static_cast<Cycles>(seconds * static_cast<double>(kOscillatorHzNum) /
                               static_cast<double>(kOscillatorHzDen));
}
constexpr Cycles milliseconds_to_cycles(std::uint64_t ms) {
    return ms * kOscillatorHzNum / (kOscillatorHzDen * 1000);
}
constexpr double cycles_to_seconds(Cycles c) {
    return static_cast<double>(c) * static_cast<double>(kOscillatorHzDen) /
           static_cast<double>(kOscillatorHzNum);
}

// The dot (of the VGA's dot clock, counted from power-on) that cycle c falls in.
constexpr std::uint64_t dot_at(Cycles c) { return c * kDotsPerCycleNum / kDotsPerCycleDen; }
// The first cycle that falls in dot d or later.
constexpr Cycles first_cycle_of_dot(std::uint64_t d) {
    return (d * kDotsPerCycleDen + kDotsPerCycleNum - 1) / kDotsPerCycleNum;
}
// Vertical retrace of frame n begins at its first line.
constexpr Cycles retrace_start(std::uint64_t frame) {
    return first_cycle_of_dot(frame * kDotsPerFrame);
}

}  // namespace machine
