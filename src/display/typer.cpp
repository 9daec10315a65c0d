#include "display/typer.h"

#include "data/glyphs.h"
#include "data/message.h"
#include "display/display.h"
#include "display/screen.h"
#include "platform/hardware.h"
#include "platform/platform.h"

namespace display {

namespace {

namespace vga = platform::vga;

// Plane 3 alone: the text's.
constexpr std::uint8_t kTextPlane = 0x08;

constexpr std::uint16_t kCharsPerLine = 40;
// The text starts on page row 3, and each line of text lies 10 page rows below the last.
constexpr std::uint16_t kFirstCell = 3 * kBytesPerRow;
// The step to the next line is 10 rows, less the 40 columns already walked.
constexpr std::uint16_t kNextLine = 10 * kBytesPerRow - kCharsPerLine;

}  // namespace

std::uint16_t msg_index = 0;
std::uint16_t cell_offset = 0xFFFF;
std::uint16_t line_char = 0xFFFF;

void descramble_message() {
    auto& text = data::message_text;
    // The first byte is converted whatever it is; the terminator is looked for only in
    // the bytes after it. The original trusts the message to hold one; the end of the
    // array stops a message that does not.
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<std::uint8_t>(data::kMessageKey - text[i]);
        if (i + 1 < text.size() && text[i + 1] == data::kTerminator) break;
    }
}

void type_next_char() {
    // Past the end of the array counts as the end marker, for a message without one.
    if (msg_index >= data::message_text.size()) return;
    const std::uint8_t c = data::message_text[msg_index];
    if (c == data::kEndMarker) return;

    msg_index = static_cast<std::uint16_t>(msg_index + 1);
    cell_offset = static_cast<std::uint16_t>(cell_offset + 1);
    line_char = static_cast<std::uint16_t>(line_char + 1);
    if (line_char == kCharsPerLine) {
        line_char = 0;
        cell_offset = static_cast<std::uint16_t>(cell_offset + kNextLine);
    }
    const auto o = static_cast<std::uint16_t>(cell_offset + kFirstCell);

    const int glyph = data::glyph_for(c);
    if (glyph == data::kNoGlyph) return;

    platform::out16(vga::kSequencerIndex, vga::index_and_value(vga::kMapMask, kTextPlane));
    const data::Glyph& rows = data::glyph_table[static_cast<std::size_t>(glyph)];
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto at = static_cast<std::uint16_t>(o + kBytesPerRow * r);
        platform::video_write8(static_cast<std::uint16_t>(at + kPage1), rows[r]);
        platform::video_write8(at, rows[r]);
    }
}

void reset_typer_state() {
    msg_index = 0;
    cell_offset = 0xFFFF;
    line_char = 0xFFFF;
}

}  // namespace display
