// The chip's register writes as a VGM 1.51 log: a 0x80-byte header naming a YM3812 at its
// 3,579,545 Hz clock, the writes with the waits between them in 1/44,100 s, a loop point
// if asked for, and a GD3 tag.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/output_file.h"
#include "machine/clock.h"
#include "machine/opl2_device.h"

namespace host {

// VGM's sample clock: 44,100 Hz. Samples before cycle c, rounded down:
// c x 44,100 / (157,500,000 / 11) = c x 77 / 25,000.
constexpr std::uint64_t vgm_samples_at(machine::Cycles cycle) { return cycle * 77 / 25'000; }

// The log written as the run goes, so that however long it is only a little of it is
// held: the commands follow the header's place as the writes come, and the header, which
// counts what came after it, is put in place by finish().
class VgmWriter {
public:
    // Into `file`, whose stream must be able to go back to its start.
    VgmWriter(OutputFile& file, std::u16string title);
    // Into `out`, which must be empty.
    VgmWriter(std::vector<unsigned char>& out, std::u16string title);
    VgmWriter(const VgmWriter&) = delete;
    VgmWriter& operator=(const VgmWriter&) = delete;

    // Players go on from `at` when they reach the end. Given before any write at `at` or
    // later.
    void loop_from(machine::Cycles at);
    // In time order.
    void write(const machine::ChipWrite& write);
    // The log stops at clock time `end`.
    void finish(machine::Cycles end);

private:
    using Bytes = std::span<const unsigned char>;
    VgmWriter(std::function<void(Bytes)> append, std::function<void(Bytes)> put_header,
              std::u16string title);
    void wait_until(std::uint64_t samples);
    void place_loop(std::uint64_t until);
    std::uint64_t offset() const { return flushed_ + pending_.size(); }
    void flush();

    std::function<void(Bytes)> append_;
    std::function<void(Bytes)> put_header_;
    std::u16string title_;
    std::vector<unsigned char> pending_;
    std::uint64_t flushed_ = 0;
    // Each wait is the difference of two positions on the one sample clock, so that no
    // rounding builds up however many writes there are.
    std::uint64_t position_ = 0;
    std::optional<machine::Cycles> loop_start_;
    std::uint64_t loop_offset_ = 0;  // 0 until the loop point is placed
};

// `writes` in time order; `end` is the clock time at which the log stops. With
// `loop_start`, players go on from there at the end.
std::vector<unsigned char> encode_vgm(std::span<const machine::ChipWrite> writes,
                                      machine::Cycles end, std::u16string_view title,
                                      std::optional<machine::Cycles> loop_start = {});

}  // namespace host
