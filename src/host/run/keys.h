// The host's keys as the virtual PC's keyboard sends them: set-1 scan codes at port 0x60,
// the key's code on press and the code with bit 7 set on release. Every front end names a
// key by its USB HID usage on the keyboard page (0x07): SDL's scancodes are those numbers,
// and a browser's KeyboardEvent.code names the same physical keys.
#pragma once

#include <cstdint>

#include "machine/clock.h"
#include "machine/keyboard.h"

namespace host {

// The set-1 code of a key of the keyboard's main block (Esc, the digit and letter rows,
// their punctuation, Backspace, Tab, Enter, Space, Caps Lock, the left and right Shift,
// the left Ctrl and Alt); 0 for any other key.
std::uint8_t set1_code(std::uint16_t usage);

// What a key event puts at port 0x60: the key's code on press, the code with bit 7 set on
// release; 0 for a key outside the main block and for the host's auto-repeat of a held
// key, whose codes would come faster than KeyFeed hands them over and would queue up in
// front of every later key, Esc included.
std::uint8_t port_code(std::uint16_t usage, bool pressed, bool repeat);

// Hands key codes to the keyboard no closer together than a typist's fastest keystroke.
// The program polls the port once a frame pass and sees only the last code that arrived,
// so a press and release sent in one burst (by a key-sending tool, or two events drained
// in one go) would otherwise hide the press.
class KeyFeed {
public:
    // 50 ms: longer than a frame pass (two frames, 28.5 ms), shorter than any human tap.
    static constexpr machine::Cycles kSpacing = machine::milliseconds_to_cycles(50);

    explicit KeyFeed(machine::Keyboard& keyboard) : keyboard_(keyboard) {}
    void send(machine::Cycles now, std::uint8_t code);

private:
    machine::Keyboard& keyboard_;
    machine::Cycles next_free_ = 0;
};

}  // namespace host
