#include "data/message.h"

#include <algorithm>
#include <string_view>

namespace data {

namespace {

// Placeholder until the message source is compiled in.
constexpr std::string_view kPlain = "retrace";

constexpr std::array<std::uint8_t, kPlain.size() + 2> make_message() {
    std::array<std::uint8_t, kPlain.size() + 2> m{};
    for (std::size_t i = 0; i < kPlain.size(); ++i)
        m[i] = static_cast<std::uint8_t>(kMessageKey - static_cast<std::uint8_t>(kPlain[i]));
    m[kPlain.size()] = static_cast<std::uint8_t>(kMessageKey - kEndMarker);
    m[kPlain.size() + 1] = kTerminator;
    return m;
}

constexpr auto kEmbedded = make_message();
std::span<const std::uint8_t> g_selected;

}  // namespace

std::array<std::uint8_t, kMessageCapacity> message_text{};

std::span<const std::uint8_t> embedded_message() { return kEmbedded; }

void use_message(std::span<const std::uint8_t> stored) { g_selected = stored; }

void load_message_text() {
    const auto source = g_selected.empty() ? embedded_message() : g_selected;
    message_text.fill(0);
    std::copy_n(source.begin(), std::min(source.size(), message_text.size()), message_text.begin());
}

}  // namespace data
