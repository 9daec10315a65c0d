/*
 * Remembers which module was chosen without owning its bytes, and on loading copies it, or the
 * embedded one when none is set, into module_image.
 */
#include "data/module.h"

#include <algorithm>

namespace data {

namespace {

std::span<const std::uint8_t> g_selected;

}  // namespace

std::array<std::uint8_t, kPositionSpace> module_image{};

// embedded_module() is generated from song.txt by tools/song_compiler.

void use_module(std::span<const std::uint8_t> image) { g_selected = image; }

void load_module_image() { load_module_image(g_selected.empty() ? embedded_module() : g_selected); }

void load_module_image(std::span<const std::uint8_t> image) {
    // Clearing first removes the tail of a longer module loaded earlier.
    module_image.fill(0);
    std::copy_n(image.begin(), std::min(image.size(), module_image.size()), module_image.begin());
}

}  // namespace data
