// The steps of the timer interrupt handler, open to the tests.
#pragma once

#include <cstdint>

#include "player/player.h"

namespace player {

// Reads the row at row_ptr, one cell per driven chip channel in reverse order, and moves
// the song position on.
void process_row();
void trigger_note(int c, std::uint8_t note);
void load_instrument(int c, std::uint8_t instrument);
// Brings channel c's frequency up to date and writes it when something is pending or moving.
void update_channel(int c);

}  // namespace player
