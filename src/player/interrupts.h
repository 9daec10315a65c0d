// The timer and interrupt controller as the player uses them.
#pragma once

#include <cstdint>

namespace player {

// Masks every line at the interrupt controller and returns the mask it found.
std::uint8_t mask_all_lines();
void restore_mask(std::uint8_t mask);
void end_of_interrupt();
// Timer channel 0: low byte then high byte, mode 3, binary; 0 counts as 65,536.
void program_timer(std::uint16_t divisor);

}  // namespace player
