#include "machine/vga.h"

#include <algorithm>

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

const Frame& ShownFrame::frame() const {
    if (!built_) {
        scratch_.number = number_;
        scratch_.retrace_cycle = retrace_cycle_;
        vga_.snapshot(scratch_);
        built_ = true;
    }
    return scratch_;
}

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

Cycles Vga::retrace_bit_changes(Cycles now) {
    const std::uint64_t frame_start = dot_at(now) / kDotsPerFrame * kDotsPerFrame;
    return first_cycle_of_dot(in_retrace(now) ? frame_start + kRetraceLines * kDotsPerLine
                                              : frame_start + kDotsPerFrame);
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
    // The 200 rows of 40 bytes follow one another: the picture is 8,000 bytes from the start
    // address on, wrapping at the end of the planes.
    constexpr std::size_t kBytes = Frame::kWidth * Frame::kHeight / 8;
    // Plain loops over plain arrays, which the compiler turns into vector code.
    std::uint8_t* out = frame.pixels.data();
    const auto convert = [&](std::size_t from, std::size_t count) {
        const std::uint8_t *p0 = &planes_[0][from], *p1 = &planes_[1][from],
                           *p2 = &planes_[2][from], *p3 = &planes_[3][from];
        for (std::size_t i = 0; i < count; ++i, out += 8) {
            for (unsigned x = 0; x < 8; ++x) {
                const unsigned bit = 7 - x;
                out[x] =
                    static_cast<std::uint8_t>((p0[i] >> bit & 1) | (p1[i] >> bit & 1) << 1 |
                                              (p2[i] >> bit & 1) << 2 | (p3[i] >> bit & 1) << 3);
            }
        }
    };
    const std::size_t before_wrap = std::min(kBytes, kPlaneSize - latched_start_);
    convert(latched_start_, before_wrap);
    convert(0, kBytes - before_wrap);
}

void Vga::retrace_started(Cycles cycle) {
    // The frame that has just been scanned out was shown from the previous latch.
    if (mode_ == bios::kMode320x200x16 && listener_)
        listener_(ShownFrame(*this, *scratch_, frames_shown_++, cycle));
    latched_start_ = start_address_;
}

}  // namespace machine
