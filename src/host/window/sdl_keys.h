// SDL's key events as the virtual PC's keyboard sends them (see keys.h).
#pragma once

#include <SDL_events.h>

#include <cstdint>

namespace host {

std::uint8_t port_code(const SDL_KeyboardEvent& event);

// The chip channel of a key of the number row, as muted_after() (host/run/mute.h) takes
// it: 1-9 for channels 0-8, and 0 for all (-1); -2 for any other key.
int channel_of_key(SDL_Scancode code);

}  // namespace host
