// The message typer: one character a frame pass into plane 3 of both pages.
#pragma once

namespace display {

void descramble_message();
void type_next_char();

}  // namespace display
