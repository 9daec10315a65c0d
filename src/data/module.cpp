#include "data/module.h"

#include <algorithm>
#include <string_view>

namespace data {

namespace {

// Placeholder until the song source is compiled in: header, order list and instrument
// records as the program carries them, with empty pattern rows.
constexpr std::array<std::uint8_t, kEmbeddedModuleSize> make_module() {
    std::array<std::uint8_t, kEmbeddedModuleSize> m{};
    constexpr std::string_view text = "VORLAX NC 03 00 05 09 07 00 428F 00001ADF";
    std::size_t at = 0;
    for (char c : text) m[at++] = static_cast<std::uint8_t>(c);
    for (int i = 0; i < 8; ++i) m[at++] = ' ';
    m[at++] = 0x1A;
    at += 11;
    for (int i = 0; i < 8; ++i) m[at++] = ' ';
    constexpr std::uint8_t orders[] = {5, 1, 1, 0, 3, 4, 0, 3, 1, 4};
    for (std::size_t i = 0; i < std::size(orders); ++i) m[70 + i] = orders[i];
    // Register bytes 20..32 of records 1 to 5 (kind first).
    constexpr std::uint8_t records[5][13] = {
        {2, 0x01, 0x00, 0xF7, 0x77, 0x01, 0x00, 0x01, 0x00, 0xF7, 0x77, 0x00, 0x00},
        {2, 0x01, 0x00, 0xF0, 0x77, 0x0E, 0x02, 0x11, 0x00, 0xF6, 0x77, 0x00, 0x01},
        {2, 0x08, 0x00, 0xF0, 0x77, 0x0E, 0x02, 0x08, 0x00, 0xF9, 0x77, 0x00, 0x01},
        {2, 0x04, 0x10, 0xF0, 0x77, 0x0C, 0x00, 0x04, 0x00, 0xF0, 0x77, 0x00, 0x00},
        {2, 0x02, 0x10, 0xF0, 0x77, 0x0E, 0x00, 0x02, 0x00, 0xF6, 0x77, 0x00, 0x00},
    };
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t b = 0; b < 13; ++b) m[326 + 64 * (r + 1) + 20 + b] = records[r][b];
    m[326 + 64 * 4 + 19] = 0x31;
    return m;
}

constexpr auto kEmbedded = make_module();
std::span<const std::uint8_t> g_selected;

}  // namespace

std::array<std::uint8_t, kPositionSpace> module_image{};

std::span<const std::uint8_t> embedded_module() { return kEmbedded; }

void use_module(std::span<const std::uint8_t> image) { g_selected = image; }

void load_module_image() {
    const auto source = g_selected.empty() ? embedded_module() : g_selected;
    module_image.fill(0);
    std::copy_n(source.begin(), std::min(source.size(), module_image.size()), module_image.begin());
}

}  // namespace data
