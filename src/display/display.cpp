/*
 * Resets the display by handing over to its screen and typer parts.
 */
#include "display/display.h"

namespace display {

void reset_state() {
    reset_screen_state();
    reset_typer_state();
}

}  // namespace display
