// SDL's key events as the virtual PC's keyboard sends them (see keys.h).
#pragma once

#include <SDL_events.h>

#include <cstdint>

namespace host {

std::uint8_t port_code(const SDL_KeyboardEvent& event);

}  // namespace host
