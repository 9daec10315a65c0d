// Checks a message against what the typer can show, and puts it into its stored form.
// Used at build time by the message generator and by the tools that take a message of
// the user's; it knows nothing of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace data {

// One broken rule. `position` counts the message's characters from 0, as the typer
// does; `text` says what is wrong, naming the character from 1 for people.
struct MessageError {
    std::size_t position;
    std::string text;
};

struct StoredMessage {
    std::vector<std::uint8_t> bytes;   // stored characters, stored end marker, terminator
    std::vector<MessageError> errors;  // when not empty, `bytes` is empty
};

// The typer's own rules: no end marker inside the message, no character after the
// first whose stored form is the terminator, at most kMaxMessageChars characters.
StoredMessage store_message(std::string_view plain);

// The characters of a stored message up to its end marker: store_message undone.
std::string plain_message(std::span<const std::uint8_t> stored);

// The program's own message is written as 19 lines of 40 characters. A mistake in it
// is named by line and column, both from 1, as a compiler names one.
struct SourceError {
    std::size_t line;
    std::size_t column;
    std::string text;
};

struct MessageSource {
    std::string plain;                // the lines joined, as the typer places them
    std::vector<SourceError> errors;  // when not empty, `plain` is empty
};

inline constexpr std::size_t kMessageLines = 19;
inline constexpr std::size_t kLineChars = 40;

// Reads the message source: exactly kMessageLines lines of kLineChars characters, each
// a character with a glyph or a space, and no line break inside a word (a line that
// ends in a character and a next line that starts with one).
MessageSource read_message_source(std::string_view text);

// Reads a message written by a user, as the tools take one: every character one with a
// glyph or a space; each line of the text begins a row of the screen, the row before
// filled out with spaces, and a line longer than a row runs on into the next, as the
// typer wraps it (CR LF ends a line too, and blank lines at the end show nothing); at
// most kMaxMessageChars cells in all, which is 20 rows.
MessageSource read_message_text(std::string_view text);

// True for bytes that end as a stored message does, with the stored end marker and the
// terminator: the program's own form, not a text that a user wrote.
bool is_stored_message(std::string_view bytes);

}  // namespace data
