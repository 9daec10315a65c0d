// Reading a drawn picture back out of the VGA's planes, in the drawing code's coordinates:
// pixel (x, y) is bit 7 - x mod 8 of byte draw_page + 40 y + x / 8.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "machine/access.h"
#include "machine/vga.h"

namespace picture {

struct Pixel {
    int x, y;
    friend auto operator<=>(const Pixel&, const Pixel&) = default;
};

// Every pixel set in `plane`, from the bytes of rows 0 to 199 of the page at `origin`.
// Columns past 255 share their bytes with the next row, so only pictures left of column
// 256 read back unambiguously; everything drawn here is.
inline std::vector<Pixel> pixels_of(const machine::Vga& vga, unsigned plane, std::uint16_t origin) {
    std::vector<Pixel> out;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 256; ++x) {
            const auto byte = vga.plane(plane)[static_cast<std::uint16_t>(origin + 40 * y + x / 8)];
            if (byte >> (7 - x % 8) & 1) out.push_back({x, y});
        }
    return out;
}

// The colour value of planes 0 to 2 at a pixel.
inline unsigned value_at(const machine::Vga& vga, std::uint16_t origin, int x, int y) {
    const auto o = static_cast<std::uint16_t>(origin + 40 * y + x / 8);
    unsigned v = 0;
    for (unsigned k = 0; k < 3; ++k) v |= (vga.plane(k)[o] >> (7 - x % 8) & 1u) << k;
    return v;
}

// A video access without its clock time, for comparing sequences.
struct Touch {
    machine::Access::Kind kind;
    std::uint8_t width;
    std::uint16_t address;
    std::uint32_t value;
    friend bool operator==(const Touch&, const Touch&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Touch& t) {
        return os << (t.kind == machine::Access::Kind::video_read ? "read" : "write")
                  << int{t.width} << " @" << t.address << " = 0x" << std::hex << t.value
                  << std::dec;
    }
};

inline std::vector<Touch> touches(const std::vector<machine::Access>& accesses) {
    std::vector<Touch> out;
    for (const auto& a : accesses) out.push_back({a.kind, a.width, a.address, a.value});
    return out;
}

inline constexpr auto kRead = machine::Access::Kind::video_read;
inline constexpr auto kWrite = machine::Access::Kind::video_write;

}  // namespace picture
