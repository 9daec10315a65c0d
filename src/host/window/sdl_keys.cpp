#include "host/window/sdl_keys.h"

#include "host/run/keys.h"

namespace host {

// SDL numbers its scancodes by the keyboard page's usages, which the key table is keyed by.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_0 == 0x27 && SDL_SCANCODE_ESCAPE == 0x29 &&
              SDL_SCANCODE_CAPSLOCK == 0x39 && SDL_SCANCODE_LCTRL == 0xE0 &&
              SDL_SCANCODE_RSHIFT == 0xE5);

std::uint8_t port_code(const SDL_KeyboardEvent& event) {
    return port_code(static_cast<std::uint16_t>(event.keysym.scancode), event.type == SDL_KEYDOWN,
                     event.repeat != 0);
}

int channel_of_key(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return code - SDL_SCANCODE_1;
    return code == SDL_SCANCODE_0 ? -1 : -2;
}

}  // namespace host
