// The message typer: one character a frame pass into plane 3 of both pages.
#pragma once

#include <cstdint>

namespace display {

// Index in data::message_text of the next byte to place.
extern std::uint16_t msg_index;
// Offset of the current cell's top row, less 120; starts at 0xFFFF so that the first
// step lands on 0.
extern std::uint16_t cell_offset;
// Column of the current character, 0 to 39; starts at 0xFFFF likewise.
extern std::uint16_t line_char;

// Turns data::message_text from its stored form into plain bytes, in place, once.
void descramble_message();
// Places the next message character into both pages, or nothing once at the end marker.
void type_next_char();

}  // namespace display
