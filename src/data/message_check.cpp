#include "data/message_check.h"

#include <algorithm>
#include <cstdio>

#include "data/describe_byte.h"
#include "data/glyphs.h"
#include "data/message.h"
#include "data/text_chars.h"

namespace data {

namespace {

// The end marker follows the last character, so its stored form must not read as the
// terminator either; with one key for every message that is a property of the key.
static_assert(static_cast<std::uint8_t>(kMessageKey - kEndMarker) != kTerminator,
              "the key stores the end marker as the terminator");

// Its own inverse: storing a stored character gives back the plain one.
std::uint8_t stored(std::uint8_t plain) { return static_cast<std::uint8_t>(kMessageKey - plain); }

std::string number(std::size_t n) { return std::to_string(n); }

// The one rule of both readers: a space, or a character the font has.
bool has_no_glyph(std::uint8_t c) { return c != ' ' && glyph_for(c) == kNoGlyph; }

std::string no_glyph(const TextChar& c) {
    const auto b = static_cast<std::uint8_t>(c.bytes[0]);
    if (b >= 'A' && b <= 'Z')
        return describe_byte(b) + " has no glyph; the font has no capitals: write '" +
               static_cast<char>(b - 'A' + 'a') + "'";
    return describe_char(c) +
           " has no glyph; the font has a to z, ! . - + 1 2 3 4 5 6 9 and the space";
}

// Each character of a line, with its column from 1; `glyphless` is told of those the font
// lacks.
template <class Glyphless>
std::size_t for_each_char(std::string_view line, std::string& plain, Glyphless&& glyphless) {
    std::size_t column = 0;
    while (!line.empty()) {
        const TextChar c = next_char(line);
        line.remove_prefix(c.bytes.size());
        ++column;
        // A character outside ASCII has no glyph, and takes one cell of the row.
        const auto b = static_cast<std::uint8_t>(c.bytes[0]);
        if (c.bytes.size() > 1 || has_no_glyph(b)) glyphless(column, c);
        plain.push_back(static_cast<char>(b));
    }
    return column;
}

// The views point into `text`, which must outlive them. A newline at the very end adds no empty
// line: "a\n" gives one line, "a\n\n" gives two.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

}  // namespace

// With the key 0xA7 a plain 'a' (0x61) is stored as 0x46 and the end marker as 0xCC. The character
// whose stored form is the terminator is 0xA7 - 0x5E = 0x49, a capital I, so that letter is
// accepted only in first place.
StoredMessage store_message(std::string_view plain) {
    StoredMessage out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(plain[i]);
        const std::string where = "character " + number(i + 1) + " (" + describe_byte(c) + ")";
        if (c == kEndMarker)
            out.errors.push_back({i, where + " is the end marker and would end the message there"});
        // The first byte is converted before the terminator is looked for, so only the
        // later ones can stop the descrambling early.
        else if (i > 0 && stored(c) == kTerminator)
            out.errors.push_back(
                {i, where + " is stored as the terminator and would cut the message short"});
    }
    if (plain.size() > kMaxMessageChars)
        out.errors.push_back({kMaxMessageChars, "the message has " + number(plain.size()) +
                                                    " characters; the screen shows at most " +
                                                    number(kMaxMessageChars)});
    if (!out.errors.empty()) return out;

    out.bytes.reserve(plain.size() + 2);
    for (const char c : plain) out.bytes.push_back(stored(static_cast<std::uint8_t>(c)));
    out.bytes.push_back(stored(kEndMarker));
    out.bytes.push_back(kTerminator);
    return out;
}

// Stops at the end marker, so the terminator behind it is never converted; bytes without a marker
// are converted to the last one.
std::string plain_message(std::span<const std::uint8_t> stored_bytes) {
    std::string plain;
    for (const std::uint8_t b : stored_bytes) {
        const std::uint8_t c = stored(b);
        if (c == kEndMarker) break;
        plain.push_back(static_cast<char>(c));
    }
    return plain;
}

MessageSource read_message_source(std::string_view text) {
    const std::vector<std::string_view> lines = split_lines(without_byte_order_mark(text));
    MessageSource out;
    auto error = [&](std::size_t line, std::size_t column, std::string what) {
        out.errors.push_back({line, column, std::move(what)});
    };
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        std::string cells;
        const std::size_t length = for_each_char(
            line, cells,
            [&](std::size_t column, const TextChar& c) { error(n + 1, column, no_glyph(c)); });
        if (length != kLineChars)
            error(n + 1, std::min(length, kLineChars) + 1,
                  "the line has " + number(length) + " characters; every line has " +
                      number(kLineChars));
        if (n > 0 && !line.empty() && !lines[n - 1].empty() && line.front() != ' ' &&
            lines[n - 1].back() != ' ')
            error(n + 1, 1, "a word runs on from the line above; break lines at a space");
    }
    if (lines.size() != kMessageLines)
        error(std::min(lines.size(), kMessageLines) + 1, 1,
              "found " + number(lines.size()) + " lines; the message has " + number(kMessageLines));

    if (out.errors.empty())
        for (const std::string_view line : lines) out.plain += line;
    return out;
}

MessageSource read_message_text(std::string_view text) {
    std::vector<std::string_view> lines = split_lines(without_byte_order_mark(text));
    for (std::string_view& line : lines)
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();

    MessageSource out;
    std::string plain;
    std::size_t line_start = 0;
    bool past_the_screen = false;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (n > 0) {
            const std::size_t rows =
                std::max<std::size_t>(1, (lines[n - 1].size() + kLineChars - 1) / kLineChars);
            plain.resize(line_start + rows * kLineChars, ' ');
        }
        line_start = plain.size();
        for_each_char(lines[n], plain, [&](std::size_t column, const TextChar& c) {
            out.errors.push_back({n + 1, column, no_glyph(c)});
        });
        if (plain.size() > kMaxMessageChars && !past_the_screen) {
            past_the_screen = true;
            // The first character past the last cell, or a line that begins past it.
            const std::size_t column =
                (kMaxMessageChars > line_start ? kMaxMessageChars - line_start : 0) + 1;
            out.errors.push_back({n + 1, column,
                                  "the message runs on past the screen's " +
                                      number(kMaxMessageChars / kLineChars) + " rows of " +
                                      number(kLineChars) + " here"});
        }
    }
    if (out.errors.empty()) out.plain = std::move(plain);
    return out;
}

// The length test must come first, since back() and size() - 2 need two bytes to be there. Only
// the last two bytes, 0xCC and 0x5E, are compared; the characters before them are not checked.
bool is_stored_message(std::string_view bytes) {
    return bytes.size() >= 2 &&
           static_cast<std::uint8_t>(bytes[bytes.size() - 2]) == stored(kEndMarker) &&
           static_cast<std::uint8_t>(bytes.back()) == kTerminator;
}

}  // namespace data
