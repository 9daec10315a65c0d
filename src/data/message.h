// The message that the typer shows, in its stored form: each character c kept as
// (kMessageKey - c) mod 256, then the end marker stored the same way, then a plain "^".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace data {

inline constexpr std::uint8_t kMessageKey = 0xA7;
inline constexpr std::uint8_t kEndMarker = 0xDB;
inline constexpr std::uint8_t kTerminator = 0x5E;  // "^"
inline constexpr std::size_t kMaxMessageChars = 800;
// Room for the longest message, its end marker and its terminator.
inline constexpr std::size_t kMessageCapacity = kMaxMessageChars + 2;

// The program's own message, stored: made at build time from message.txt.
std::span<const std::uint8_t> embedded_message();

// The typer's working copy, descrambled in place at start.
extern std::array<std::uint8_t, kMessageCapacity> message_text;

// Which stored message the next program load puts into message_text: an empty span
// means the embedded one. The bytes must outlive the runs.
void use_message(std::span<const std::uint8_t> stored);
void load_message_text();

}  // namespace data
