// The VGA as mode 0Dh uses it: four 64 KiB planes behind write mode 0 and read mode 0,
// the Sequencer's Map Mask, the Graphics Controller's Read Map Select, the CRTC's Start
// Address (latched at the start of vertical retrace), Input Status 1 and the DAC. Only
// Input Status 1 reads back: the program never reads the registers it writes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "machine/clock.h"
#include "platform/hardware.h"

namespace machine {

struct Rgb6 {
    std::uint8_t r, g, b;  // DAC components, 0-63
    friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// One displayed frame, as the monitor showed it.
struct Frame {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    std::uint64_t number;  // frames handed over so far, from 0
    Cycles retrace_cycle;  // the start of the vertical retrace that ended it
    std::uint16_t start_address;
    std::array<std::uint8_t, kWidth * kHeight> pixels;  // attribute values 0-15
    std::array<Rgb6, 16> colours;                       // what each value showed
};

class Vga;

// What the start of a vertical retrace in mode 0Dh hands to the listener. The picture is
// converted from the planes only when asked for: a run that records only sound counts
// its frames and never looks at one.
class ShownFrame {
public:
    std::uint64_t number() const { return number_; }  // frames handed over so far, from 0
    Cycles retrace_cycle() const { return retrace_cycle_; }
    // Built on the first call; valid until the listener returns.
    const Frame& frame() const;

private:
    friend class Vga;
    ShownFrame(const Vga& vga, Frame& scratch, std::uint64_t number, Cycles retrace_cycle)
        : vga_(vga), scratch_(scratch), number_(number), retrace_cycle_(retrace_cycle) {}
    const Vga& vga_;
    Frame& scratch_;
    std::uint64_t number_;
    Cycles retrace_cycle_;
    mutable bool built_ = false;
};

class Vga {
public:
    static constexpr std::size_t kPlaneSize = 0x10000;

    Vga();

    bool handles(std::uint16_t port) const {
        return port >= platform::vga::kFirstPort && port <= platform::vga::kLastPort;
    }
    void write_port(std::uint16_t port, std::uint8_t value);
    std::uint8_t read_port(Cycles now, std::uint16_t port);

    std::uint8_t read_memory(std::uint16_t offset) const { return planes_[read_map_][offset]; }
    // A CPU write of `bytes` bytes of `value`, the lowest first at `offset`, into every
    // plane the Map Mask enables; offsets wrap within the 64 KiB.
    template <unsigned bytes>
    void write_memory(std::uint16_t offset, std::uint32_t value) {
        const unsigned mask = map_mask_;  // a store to a plane cannot change it
        if (offset > kPlaneSize - bytes) {
            for (unsigned i = 0; i < bytes; ++i)
                write_memory<1>(static_cast<std::uint16_t>(offset + i), value >> (8 * i));
            return;
        }
        // Byte stores at consecutive offsets, which the compiler makes one store a plane.
        for (unsigned k = 0; k < 4; ++k)
            if (mask & (1u << k))
                for (unsigned i = 0; i < bytes; ++i)
                    planes_[k][offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    // INT 10h AH = 00h for the modes this PC knows: 03h (text) and 0Dh.
    void set_mode(std::uint8_t mode);
    std::uint8_t mode() const { return mode_; }

    static bool in_retrace(Cycles now);
    // The first clock time after `now` at which the retrace bit reads otherwise.
    static Cycles retrace_bit_changes(Cycles now);
    // The first frame whose retrace starts after `now`.
    static std::uint64_t next_frame(Cycles now);

    // Called at the start of vertical retrace of `frame`: the start address is latched and
    // the frame that has just been shown goes to the listener.
    void retrace_started(Cycles cycle);
    void set_retrace_listener(std::function<void(const ShownFrame&)> listener) {
        listener_ = std::move(listener);
    }
    // A listener that looks at every frame.
    void set_frame_listener(std::function<void(const Frame&)> listener) {
        set_retrace_listener(
            [listener = std::move(listener)](const ShownFrame& shown) { listener(shown.frame()); });
    }

    // Inspection, for tests and front ends.
    const std::array<std::uint8_t, kPlaneSize>& plane(unsigned k) const { return planes_[k]; }
    std::uint8_t map_mask() const { return map_mask_; }
    std::uint8_t read_map_select() const { return read_map_; }
    std::uint16_t start_address() const { return start_address_; }
    std::uint16_t displayed_start() const { return latched_start_; }
    const Rgb6& dac(unsigned index) const { return dac_[index]; }
    void snapshot(Frame& frame) const;

private:
    std::array<std::array<std::uint8_t, kPlaneSize>, 4> planes_{};
    std::uint8_t mode_ = platform::bios::kModeText80x25;
    std::uint8_t seq_index_ = 0;
    std::uint8_t map_mask_ = 0x0F;
    std::uint8_t gc_index_ = 0;
    std::uint8_t read_map_ = 0;
    std::uint8_t crtc_index_ = 0;
    std::uint16_t start_address_ = 0;
    std::uint16_t latched_start_ = 0;
    std::uint8_t dac_write_index_ = 0;
    std::uint8_t dac_component_ = 0;
    std::array<Rgb6, 256> dac_{};
    std::array<std::uint8_t, 16> attribute_{};
    std::uint64_t frames_shown_ = 0;
    std::unique_ptr<Frame> scratch_ = std::make_unique<Frame>();
    std::function<void(const ShownFrame&)> listener_;
};

}  // namespace machine
