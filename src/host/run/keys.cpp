#include "host/run/keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/hardware.h"

namespace host {

namespace {

// The keyboard page's usages: the letters from 0x04 in the alphabet's order, the digits
// 1 to 9 and then 0 from 0x1E, the rest by their numbers (HID Usage Tables, section 10).
constexpr std::uint16_t letter(char c) { return static_cast<std::uint16_t>(0x04 + (c - 'a')); }
constexpr std::uint16_t digit(char c) {
    return c == '0' ? 0x27 : static_cast<std::uint16_t>(0x1E + (c - '1'));
}

// Code set 1 of the main block: the key numbers of the first PC keyboard, which that
// keyboard sent as its codes.
// clang-format off
constexpr std::pair<std::uint16_t, std::uint8_t> kMainBlock[] = {
    {0x29, 0x01},  // Esc
    {digit('1'), 0x02}, {digit('2'), 0x03}, {digit('3'), 0x04}, {digit('4'), 0x05},
    {digit('5'), 0x06}, {digit('6'), 0x07}, {digit('7'), 0x08}, {digit('8'), 0x09},
    {digit('9'), 0x0A}, {digit('0'), 0x0B},
    {0x2D, 0x0C}, {0x2E, 0x0D}, {0x2A, 0x0E}, {0x2B, 0x0F},  // - = Backspace Tab
    {letter('q'), 0x10}, {letter('w'), 0x11}, {letter('e'), 0x12}, {letter('r'), 0x13},
    {letter('t'), 0x14}, {letter('y'), 0x15}, {letter('u'), 0x16}, {letter('i'), 0x17},
    {letter('o'), 0x18}, {letter('p'), 0x19},
    {0x2F, 0x1A}, {0x30, 0x1B}, {0x28, 0x1C}, {0xE0, 0x1D},  // [ ] Enter, left Ctrl
    {letter('a'), 0x1E}, {letter('s'), 0x1F}, {letter('d'), 0x20}, {letter('f'), 0x21},
    {letter('g'), 0x22}, {letter('h'), 0x23}, {letter('j'), 0x24}, {letter('k'), 0x25},
    {letter('l'), 0x26},
    {0x33, 0x27}, {0x34, 0x28}, {0x35, 0x29},  // ; ' `
    {0xE1, 0x2A}, {0x31, 0x2B},  // left Shift, backslash
    {letter('z'), 0x2C}, {letter('x'), 0x2D}, {letter('c'), 0x2E}, {letter('v'), 0x2F},
    {letter('b'), 0x30}, {letter('n'), 0x31}, {letter('m'), 0x32},
    {0x36, 0x33}, {0x37, 0x34}, {0x38, 0x35}, {0xE5, 0x36},  // , . / right Shift
    {0xE2, 0x38}, {0x2C, 0x39}, {0x39, 0x3A},  // left Alt, Space, Caps Lock
};
// clang-format on

// Up to the last of the modifier keys' usages (right GUI, 0xE7).
constexpr std::size_t kUsages = 0xE8;

constexpr std::array<std::uint8_t, kUsages> make_table() {
    std::array<std::uint8_t, kUsages> table{};
    for (const auto& [usage, code] : kMainBlock) table[usage] = code;
    return table;
}

constexpr auto kTable = make_table();

}  // namespace

std::uint8_t set1_code(std::uint16_t usage) { return usage < kUsages ? kTable[usage] : 0; }

std::uint8_t port_code(std::uint16_t usage, bool pressed, bool repeat) {
    const std::uint8_t code = set1_code(usage);
    if (code == 0 || repeat) return 0;
    return pressed ? code : static_cast<std::uint8_t>(code | platform::keyboard::kReleased);
}

void KeyFeed::send(machine::Cycles now, std::uint8_t code) {
    const machine::Cycles at = std::max(now, next_free_);
    keyboard_.schedule(at, code);
    next_free_ = at + kSpacing;
}

}  // namespace host
