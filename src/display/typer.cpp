#include "display/typer.h"

#include "display/display.h"

namespace display {

void descramble_message() {}
void type_next_char() {}

void reset_typer_state() {}

}  // namespace display
