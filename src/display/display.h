// Everything of the display that the program's entry calls.
#pragma once

#include "display/draw_object.h"
#include "display/screen.h"
#include "display/typer.h"

namespace display {

// Back to the values the program is loaded with.
void reset_state();
void reset_screen_state();
void reset_typer_state();

}  // namespace display
