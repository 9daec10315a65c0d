#include "data/message.h"

#include <algorithm>

namespace data {

// embedded_message() lives in the source that the build makes from message.txt.

namespace {
std::span<const std::uint8_t> g_selected;
}  // namespace

std::array<std::uint8_t, kMessageCapacity> message_text{};

void use_message(std::span<const std::uint8_t> stored) { g_selected = stored; }

void load_message_text() {
    const auto source = g_selected.empty() ? embedded_message() : g_selected;
    message_text.fill(0);
    std::copy_n(source.begin(), std::min(source.size(), message_text.size()), message_text.begin());
}

}  // namespace data
