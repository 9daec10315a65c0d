// The checks that store a message and read its source. The program's own message passes
// them at build time, or the build stops.
#include "data/message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/message_check.h"

namespace {

using ::testing::HasSubstr;

// The plain byte whose stored form is the terminator.
constexpr char kStoresAsTerminator = static_cast<char>(data::kMessageKey - data::kTerminator);

// Each byte is stored as the key minus the character, cut to eight bits, so the expected bytes are
// worked out from the key instead of written as fixed values. Only the last byte, the terminator,
// is not converted.
TEST(StoreMessage, StoresEachCharacterThenTheEndMarkerThenAPlainTerminator) {
    const data::StoredMessage m = data::store_message("ok");
    ASSERT_TRUE(m.errors.empty());
    const std::uint8_t k = data::kMessageKey;
    EXPECT_EQ(m.bytes, (std::vector<std::uint8_t>{
                           static_cast<std::uint8_t>(k - 'o'), static_cast<std::uint8_t>(k - 'k'),
                           static_cast<std::uint8_t>(k - data::kEndMarker), data::kTerminator}));
    // An empty message still has its converted end marker and the terminator: 2 bytes.
    EXPECT_EQ(data::store_message("").bytes.size(), 2u);
}

TEST(StoreMessage, NamesAnEndMarkerInsideTheMessage) {
    // The literal is split because a \x escape takes in every hex digit after it, and d, e and f
    // are hex digits.
    const data::StoredMessage m = data::store_message(
        "abc\xDB"
        "def");
    ASSERT_EQ(m.errors.size(), 1u);
    // Positions count from 0 while the text counts from 1: position 3 is character 4.
    EXPECT_EQ(m.errors[0].position, 3u);
    EXPECT_THAT(m.errors[0].text, HasSubstr("character 4 (byte 0xDB) is the end marker"));
    EXPECT_TRUE(m.bytes.empty());
}

TEST(StoreMessage, NamesALaterCharacterStoredAsTheTerminatorButAllowsItFirst) {
    // The key minus this character gives the terminator again. After "ab" it would read as the end
    // of the message, at position 2.
    const data::StoredMessage late = data::store_message(std::string("ab") + kStoresAsTerminator);
    ASSERT_EQ(late.errors.size(), 1u);
    EXPECT_EQ(late.errors[0].position, 2u);
    EXPECT_THAT(late.errors[0].text, HasSubstr("character 3"));
    EXPECT_THAT(late.errors[0].text, HasSubstr("terminator"));

    // The first byte is converted before the terminator is looked for.
    const data::StoredMessage first =
        data::store_message(std::string(1, kStoresAsTerminator) + "ab");
    ASSERT_TRUE(first.errors.empty());
    EXPECT_EQ(first.bytes[0], data::kTerminator);
}

TEST(StoreMessage, TakesEightHundredCharactersAndNoMore) {
    EXPECT_EQ(data::store_message(std::string(800, 'a')).bytes.size(), 802u);
    const data::StoredMessage m = data::store_message(std::string(801, 'a'));
    ASSERT_EQ(m.errors.size(), 1u);
    // The first character over the limit, the 801st, is at position 800.
    EXPECT_EQ(m.errors[0].position, 800u);
    EXPECT_THAT(m.errors[0].text, HasSubstr("801 characters"));
}

// A source of 19 good lines, to spoil one place of.
std::vector<std::string> good_lines() {
    std::vector<std::string> lines(19, std::string(40, ' '));
    lines[0].replace(0, 11, "hello world");
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// One spoiled source and where its mistake must be reported. Line and column count from 1, and
// says is only a part of the error's text.
struct SourceCase {
    const char* name;
    std::vector<std::string> lines;
    std::size_t line, column;
    const char* says;
};

TEST(ReadMessageSource, NamesTheLineAndColumnOfEachMistake) {
    auto capital = good_lines();
    capital[4][6] = 'Q';
    auto zero = good_lines();
    zero[18][39] = '0';
    auto tab = good_lines();
    tab[2][0] = '\t';
    auto short_line = good_lines();
    // 39 characters are left; the error points to column 40, the first place missing.
    short_line[7].pop_back();
    auto long_line = good_lines();
    // The 41st character is the first one too many, hence column 41.
    long_line[3] += " ";
    auto split = good_lines();
    split[9].back() = 'x';
    split[10].front() = 'y';
    auto too_few = good_lines();
    too_few.pop_back();
    auto too_many = good_lines();
    too_many.push_back(std::string(40, ' '));

    const SourceCase cases[] = {
        {"capital", capital, 5, 7, "'Q' has no glyph"},
        {"zero", zero, 19, 40, "'0' has no glyph"},
        {"tab", tab, 3, 1, "byte 0x09 has no glyph"},
        {"short line", short_line, 8, 40, "39 characters"},
        {"long line", long_line, 4, 41, "41 characters"},
        {"split word", split, 11, 1, "a word runs on"},
        {"too few lines", too_few, 19, 1, "found 18 lines"},
        {"too many lines", too_many, 20, 1, "found 20 lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::MessageSource read = data::read_message_source(joined(c.lines));
        // An assertion, because errors[0] is read next and must exist.
        ASSERT_EQ(read.errors.size(), 1u);
        EXPECT_EQ(read.errors[0].line, c.line);
        EXPECT_EQ(read.errors[0].column, c.column);
        EXPECT_THAT(read.errors[0].text, HasSubstr(c.says));
        EXPECT_TRUE(read.plain.empty());
    }
}

TEST(ReadMessageSource, JoinsTheLinesWithOrWithoutAFinalNewline) {
    std::string source = joined(good_lines());
    const std::string expected = "hello world" + std::string(760 - 11, ' ');
    EXPECT_EQ(data::read_message_source(source).plain, expected);
    source.pop_back();
    EXPECT_EQ(data::read_message_source(source).plain, expected);
}

}  // namespace

namespace {

// Fills text out to a row of 40. The text must not be longer: the subtraction is unsigned and
// would wrap to a huge count.
std::string row(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

struct TextCase {
    const char* name;
    std::string text;
    std::string plain;
};

// Each line of a user's text begins a row, as a typewriter's carriage return would.
TEST(ReadMessageText, EachLineBeginsARowOfTheScreen) {
    const std::string forty(40, 'a');
    // Only rows with something after them are filled out: the last one, "cd", stays two characters
    // long.
    const TextCase cases[] = {
        {"one line", "hi there", "hi there"},
        {"short lines are filled out", "ab\ncd", row("ab") + "cd"},
        {"a full row needs no filling", forty + "\nx", forty + "x"},
        {"a blank line is a blank row", "ab\n\ncd", row("ab") + row("") + "cd"},
        {"a blank first line too", "\nab", row("") + "ab"},
        {"a long line runs on, then fills its last row", forty + "abc\nd",
         forty + row("abc") + "d"},
        {"CR LF ends a line", "ab\r\ncd\r", row("ab") + "cd"},
        {"blank lines at the end show nothing", "ab\n\n\n", "ab"},
        {"nothing at all", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::MessageSource read = data::read_message_text(c.text);
        // errors[0] is evaluated only if the check fails, when there is an error to show.
        EXPECT_TRUE(read.errors.empty()) << read.errors[0].text;
        EXPECT_EQ(read.plain, c.plain);
    }
}

// Some editors begin a UTF-8 file with a byte-order mark; it is no part of the message.
TEST(ReadMessageText, AByteOrderMarkAtTheStartIsPassedOver) {
    const data::MessageSource read = data::read_message_text("\xEF\xBB\xBFhello\nthere");
    EXPECT_TRUE(read.errors.empty()) << read.errors[0].text;
    EXPECT_EQ(read.plain, row("hello") + "there");
}

// The program's own message, as its source and as dump-data's one line, reads back as it is.
TEST(ReadMessageText, TheProgramsOwnMessageReadsAsItIsStored) {
    const std::string plain = data::plain_message(data::embedded_message());
    ASSERT_EQ(plain.size(), 760u);
    std::string source;
    // Cut into 19 lines of 40. Full rows gain no filling, so this text and the unbroken 760
    // characters must read the same.
    for (std::size_t at = 0; at < plain.size(); at += 40) source += plain.substr(at, 40) + "\n";
    EXPECT_EQ(data::read_message_text(source).plain, plain);
    EXPECT_EQ(data::read_message_text(plain).plain, plain);
    EXPECT_EQ(data::store_message(data::read_message_text(source).plain).bytes,
              std::vector<std::uint8_t>(data::embedded_message().begin(),
                                        data::embedded_message().end()));
}

struct TextErrorCase {
    const char* name;
    std::string text;
    std::size_t line, column;
    const char* says;
};

TEST(ReadMessageText, RefusesEveryCharacterWithoutAGlyphAndTooManyRows) {
    std::string twenty_rows;
    for (int i = 0; i < 20; ++i) twenty_rows += "a\n";
    const TextErrorCase cases[] = {
        // The capital I would also be stored as the terminator: one rule covers both.
        {"capital I", "hi\nmy name Is", 2, 9,
         "'I' has no glyph; the font has no capitals: write 'i'"},
        {"other capitals", "Hello", 1, 1, "'H' has no glyph; the font has no capitals: write 'h'"},
        {"a digit the font lacks", "route 66 and 7", 1, 14, "'7' has no glyph"},
        {"punctuation", "hi, there", 1, 3, "',' has no glyph"},
        {"a tab", "a\tb", 1, 2, "byte 0x09 has no glyph"},
        {"a lone CR", "a\rb", 1, 2, "byte 0x0D has no glyph"},
        {"the end marker", "ab\xDB", 1, 3, "byte 0xDB has no glyph"},
        // One character outside ASCII is one error, at its column as an editor shows it.
        {"a character outside ASCII", "caf\xC3\xA9", 1, 4, "'\xC3\xA9' (U+00E9) has no glyph"},
        {"after one", "\xC3\xA9t\xE2\x82\xAC", 1, 1, "'\xC3\xA9' (U+00E9) has no glyph"},
        {"a byte that is no UTF-8", "ab\xC3", 1, 3, "byte 0xC3 has no glyph"},
        {"a surrogate, which UTF-8 does not encode", "\xED\xA0\x80", 1, 1,
         "byte 0xED has no glyph"},
        {"a 21st row", twenty_rows + "b", 21, 1, "runs on past the screen's 20 rows of 40"},
        {"801 characters", std::string(801, 'a'), 1, 801, "past the screen's 20 rows"},
        {"a 21st row after a blank 20th", std::string(760, 'a') + "\n\nb", 3, 1,
         "past the screen's 20 rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::MessageSource read = data::read_message_text(c.text);
        ASSERT_FALSE(read.errors.empty());
        EXPECT_EQ(read.errors[0].line, c.line);
        EXPECT_EQ(read.errors[0].column, c.column);
        EXPECT_THAT(read.errors[0].text, HasSubstr(c.says));
        EXPECT_TRUE(read.plain.empty());
    }
    EXPECT_TRUE(data::read_message_text(std::string(800, 'a')).errors.empty());
    EXPECT_EQ(data::read_message_text("A b C").errors.size(), 2u) << "each one is named";
    const data::MessageSource two = data::read_message_text("\xC3\xA9t\xE2\x82\xAC");
    ASSERT_EQ(two.errors.size(), 2u);
    EXPECT_EQ(two.errors[1].column, 3u);
    EXPECT_THAT(two.errors[1].text, HasSubstr("'\xE2\x82\xAC' (U+20AC) has no glyph"));
}

TEST(ReadMessageText, TellsTheStoredFormFromText) {
    const auto stored = data::embedded_message();
    EXPECT_TRUE(data::is_stored_message(std::string(stored.begin(), stored.end())));
    // The shortest stored form, two bytes with no character, must be recognized too.
    const std::vector<std::uint8_t> empty = data::store_message("").bytes;
    EXPECT_TRUE(data::is_stored_message(std::string(empty.begin(), empty.end())));
    EXPECT_FALSE(data::is_stored_message(data::plain_message(stored)));
    EXPECT_FALSE(data::is_stored_message("^"));
}

}  // namespace
