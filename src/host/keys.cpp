#include "host/keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/hardware.h"

namespace host {

namespace {

// Code set 1 of the main block: the key numbers of the first PC keyboard, which that
// keyboard sent as its codes.
// clang-format off
constexpr std::pair<SDL_Scancode, std::uint8_t> kMainBlock[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
};
// clang-format on

constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> make_table() {
    std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
    for (const auto& [key, code] : kMainBlock) table[key] = code;
    return table;
}

constexpr auto kTable = make_table();

}  // namespace

std::uint8_t set1_code(SDL_Scancode key) {
    return key >= 0 && key < SDL_NUM_SCANCODES ? kTable[key] : 0;
}

std::uint8_t port_code(const SDL_KeyboardEvent& event) {
    const std::uint8_t code = set1_code(event.keysym.scancode);
    if (code == 0 || event.repeat != 0) return 0;
    return event.type == SDL_KEYDOWN
               ? code
               : static_cast<std::uint8_t>(code | platform::keyboard::kReleased);
}

void KeyFeed::send(machine::Cycles now, std::uint8_t code) {
    const machine::Cycles at = std::max(now, next_free_);
    keyboard_.schedule(at, code);
    next_free_ = at + kSpacing;
}

}  // namespace host
