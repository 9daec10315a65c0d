#include "machine/vga.h"

namespace machine {

namespace bios = platform::bios;
namespace vga = platform::vga;

namespace {

// The BIOS's default DAC for the 16-colour modes: the EGA's 64 colours, index bits
// r'g'b'RGB, primaries at 2/3 and secondaries at 1/3 of full scale (42 and 21 of 63).
constexpr Rgb6 ega_colour(unsigned i) {
    return {static_cast<std::uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1)),
            static_cast<std::uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1)),
            static_cast<std::uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1))};
}

}  // namespace

Vga::Vga() { set_mode(bios::kModeText80x25); }

void Vga::set_mode(std::uint8_t mode) {
    mode_ = mode;
    for (auto& plane : planes_) plane.fill(0);
    map_mask_ = 0x0F;
    read_map_ = 0;
    start_address_ = 0;
    latched_start_ = 0;
    for (unsigned i = 0; i < 64; ++i) dac_[i] = ega_colour(i);
    // Mode 0Dh's attribute palette: values 0-7 show DAC 0-7, values 8-15 show DAC 16-23.
    for (unsigned v = 0; v < 16; ++v) attribute_[v] = static_cast<std::uint8_t>(v < 8 ? v : v + 8);
}

bool Vga::in_retrace(Cycles now) {
    return dot_at(now) % kDotsPerFrame < kRetraceLines * kDotsPerLine;
}

std::uint64_t Vga::next_frame(Cycles now) { return dot_at(now) / kDotsPerFrame + 1; }

void Vga::write_port(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case vga::kSequencerIndex: seq_index_ = value; break;
        case vga::kSequencerData:
            if (seq_index_ == vga::kMapMask) map_mask_ = vga::map_mask_planes(value);
            break;
        case vga::kGraphicsIndex: gc_index_ = value; break;
        case vga::kGraphicsData:
            if (gc_index_ == vga::kReadMapSelect) read_map_ = vga::read_map(value);
            break;
        case vga::kCrtcIndex: crtc_index_ = value; break;
        case vga::kCrtcData:
            if (crtc_index_ == vga::kStartAddressHigh)
                start_address_ = static_cast<std::uint16_t>(value << 8 | (start_address_ & 0xFF));
            else if (crtc_index_ == vga::kStartAddressLow)
                start_address_ = static_cast<std::uint16_t>((start_address_ & 0xFF00) | value);
            break;
        case vga::kDacWriteIndex:
            dac_write_index_ = value;
            dac_component_ = 0;
            break;
        case vga::kDacData: {
            Rgb6& entry = dac_[dac_write_index_];
            const std::uint8_t v = vga::dac_component(value);
            if (dac_component_ == 0)
                entry.r = v;
            else if (dac_component_ == 1)
                entry.g = v;
            else
                entry.b = v;
            if (++dac_component_ == 3) {  // the index moves on after blue
                dac_component_ = 0;
                ++dac_write_index_;
            }
            break;
        }
        default: break;
    }
}

std::uint8_t Vga::read_port(Cycles now, std::uint16_t port) {
    // Input Status 1 is the one register the program reads. Bit 3: vertical retrace.
    // Bit 0 (display disabled) is set with it; the horizontal blanking within lines is
    // not modelled.
    if (port == vga::kInputStatus1)
        return in_retrace(now) ? vga::kVerticalRetrace | vga::kDisplayDisabled : 0x00;
    return 0xFF;
}

void Vga::snapshot(Frame& frame) const {
    frame.start_address = latched_start_;
    for (unsigned v = 0; v < 16; ++v) frame.colours[v] = dac_[attribute_[v]];
    std::uint16_t row = latched_start_;
    for (int y = 0; y < Frame::kHeight; ++y) {
        for (int col = 0; col < Frame::kWidth / 8; ++col) {
            const auto offset = static_cast<std::uint16_t>(row + col);
            const std::uint8_t p0 = planes_[0][offset], p1 = planes_[1][offset],
                               p2 = planes_[2][offset], p3 = planes_[3][offset];
            std::uint8_t* out =
                &frame.pixels[static_cast<std::size_t>(y * Frame::kWidth + col * 8)];
            for (int bit = 7; bit >= 0; --bit) {
                *out++ = static_cast<std::uint8_t>(((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1 |
                                                   ((p2 >> bit) & 1) << 2 | ((p3 >> bit) & 1) << 3);
            }
        }
        row = static_cast<std::uint16_t>(row + Frame::kWidth / 8);
    }
}

void Vga::retrace_started(Cycles cycle) {
    // The frame that has just been scanned out was shown from the previous latch.
    if (mode_ == bios::kMode320x200x16 && listener_) {
        scratch_->number = frames_shown_++;
        scratch_->retrace_cycle = cycle;
        snapshot(*scratch_);
        listener_(*scratch_);
    }
    latched_start_ = start_address_;
}

}  // namespace machine
