// Runs a program on a fresh virtual PC with a scripted keyboard and no pacing: for the
// tests and the recorder.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "machine/pc.h"

namespace machine {

struct KeyPress {
    Cycles at;
    std::uint8_t code;
};

struct HeadlessOptions {
    // Scan codes and when they arrive at port 0x60.
    std::vector<KeyPress> keys;
    // A run still going at this clock time is stopped with DeadlinePassed.
    Cycles deadline = ~Cycles{0};
    AccessObserver* observer = nullptr;
    // Called at every retrace; the frame is built only if one of these asks for it.
    std::function<void(const ShownFrame&)> on_retrace;
    std::function<void(const Frame&)> on_frame;
    // Called with each block of sound as the run renders it; without it the samples are
    // kept in the result.
    std::function<void(std::span<const std::int16_t>)> on_samples;
    // Called with each chip register write as it is made; without it the writes are kept
    // in the result.
    std::function<void(const ChipWrite&)> on_chip_write;
    bool keep_frames = false;
    // Given the PC's keyboard before the program starts, for a script that decides as the
    // run goes when a key is pressed (from the observer or a frame, say).
    std::function<void(Keyboard&)> on_keyboard;
    // Off, every read of a wait is made on its own (see Pc::set_skip_polls).
    bool skip_polls = true;
};

struct HeadlessResult {
    int return_code = 0;
    Cycles end_cycle = 0;
    std::vector<ChipWrite> chip_writes;  // only without on_chip_write
    std::vector<Frame> frames;           // only with keep_frames
    std::vector<std::int16_t> samples;   // only without on_samples
    std::uint64_t frame_count = 0;
    std::uint64_t timer_interrupts = 0;
};

// Esc pressed at the given clock time, the usual script.
HeadlessOptions press_escape_at(Cycles at);

HeadlessResult run_headless(void (*entry)(), const HeadlessOptions& options);

}  // namespace machine
