// The panel's text: GNU Unifont's 8 x 16 glyphs of printable ASCII, taken from Debian's
// unifont package at build time by tools/make_font and cut to the band of rows they use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host::font {

inline constexpr int kGlyphWidth = 8;
// Rows 1-15 of Unifont's 16: no glyph of printable ASCII reaches into the top one.
inline constexpr int kGlyphHeight = 15;
inline constexpr char kFirst = ' ';
inline constexpr char kLast = '~';
inline constexpr std::size_t kGlyphCount = kLast - kFirst + 1;

// Top row first; bit 7 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;
extern const std::array<Glyph, kGlyphCount> kGlyphs;

// What a character shows: anything outside printable ASCII as '?'.
inline const Glyph& glyph(char c) {
    const bool printable = c >= kFirst && c <= kLast;
    return kGlyphs[static_cast<std::size_t>((printable ? c : '?') - kFirst)];
}

}  // namespace host::font
