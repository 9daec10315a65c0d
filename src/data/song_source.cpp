#include "data/song_source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <sstream>

#include "data/module.h"
#include "data/module_check.h"
#include "data/module_format.h"
#include "data/text_chars.h"

namespace data {

namespace {

constexpr std::size_t kPatterns = 6;
constexpr std::size_t kChannels = 4;
constexpr std::size_t kRows = data::kRowsPerPattern;
constexpr std::size_t kPatternData = data::kRecordsAt + data::kRecordSize * 7;  // the header's 07
static_assert(kPatternData + kPatterns * kRows * kChannels * data::kCellSize ==
              data::kEmbeddedModuleSize);

// The header text the program carries; the 8 spaces, end-of-file mark, zeros and spaces
// after it are laid down by build_fixed_parts.
constexpr std::string_view kHeaderText = "VORLAX NC 03 00 05 09 07 00 428F 00001ADF";

// The first ten order positions; the rest of the list is 0, so position 10 plays pattern 0.
constexpr std::array<std::uint8_t, 10> kOrders = {5, 1, 1, 0, 3, 4, 0, 3, 1, 4};

// Bytes 20 (kind) to 32 of records 1 to 5, which cells name as instruments 2 to 6;
// records 0 and 6 are all zero. Values as the program carries them.
constexpr std::uint8_t kRecords[5][13] = {
    {2, 0x01, 0x00, 0xF7, 0x77, 0x01, 0x00, 0x01, 0x00, 0xF7, 0x77, 0x00, 0x00},
    {2, 0x01, 0x00, 0xF0, 0x77, 0x0E, 0x02, 0x11, 0x00, 0xF6, 0x77, 0x00, 0x01},
    {2, 0x08, 0x00, 0xF0, 0x77, 0x0E, 0x02, 0x08, 0x00, 0xF9, 0x77, 0x00, 0x01},
    {2, 0x04, 0x10, 0xF0, 0x77, 0x0C, 0x00, 0x04, 0x00, 0xF0, 0x77, 0x00, 0x00},
    {2, 0x02, 0x10, 0xF0, 0x77, 0x0E, 0x00, 0x02, 0x00, 0xF6, 0x77, 0x00, 0x00},
};

// The speed is set once, on the first row of every pattern that the order list plays,
// so that play may start at any of them at the song's own pace.
constexpr bool sets_speed(std::size_t pattern) { return pattern != 2; }
constexpr std::uint8_t kSpeed = 7;

std::vector<std::uint8_t> fixed_parts() {
    std::vector<std::uint8_t> m(data::kEmbeddedModuleSize, 0);
    std::size_t at = 0;
    for (const char c : kHeaderText) m[at++] = static_cast<std::uint8_t>(c);
    for (int i = 0; i < 8; ++i) m[at++] = ' ';
    m[at++] = 0x1A;
    at += 11;
    for (int i = 0; i < 8; ++i) m[at++] = ' ';
    for (std::size_t i = 0; i < kOrders.size(); ++i) m[data::kOrderListAt + i] = kOrders[i];
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t b = 0; b < 13; ++b)
            m[data::kRecordsAt + data::kRecordSize * (r + 1) + data::kRecordKind + b] =
                kRecords[r][b];
    // A stray byte in the unread name area of record 4, carried as the program has it.
    m[data::kRecordsAt + data::kRecordSize * 4 + 19] = 0x31;
    return m;
}

std::optional<unsigned> hex_value(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits) {
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

// "C-4", "C#4" ... "B-7" to the cell's note byte: octave in the high nibble, semitone
// 1 (C) to 12 (B) in the low one; "---" is no note.
std::optional<std::uint8_t> note_byte(std::string_view t) {
    if (t == "---") return 0;
    constexpr std::string_view kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};
    if (t.size() != 3 || t[2] < '0' || t[2] > '7') return std::nullopt;
    for (std::size_t s = 0; s < 12; ++s)
        if (t.substr(0, 2) == kNames[s])
            return static_cast<std::uint8_t>((t[2] - '0') << 4 | static_cast<int>(s + 1));
    return std::nullopt;
}

class Reader {
public:
    CompiledSong run(std::string_view text) {
        text = without_byte_order_mark(text);
        std::size_t line_no = 0;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            ++line_no;
            line = line.substr(0, line.find(';'));
            read_line(line_no, line);
        }
        close_pattern(line_no);
        // A pattern whose line was misspelt is missing, and that line has said so.
        for (std::size_t p = 0; p < kPatterns && !misspelt_; ++p)
            if (!seen_[p]) error(0, "pattern " + std::to_string(p) + " is missing");
        if (out_.errors.empty()) {
            for (const std::string& e : data::check_module(image_, 0)) error(0, e);
        }
        if (out_.errors.empty()) out_.image = std::move(image_);
        return std::move(out_);
    }

private:
    void error(std::size_t line, std::string text) {
        out_.errors.push_back({line, std::move(text)});
    }

    void read_line(std::size_t line_no, std::string_view line) {
        std::istringstream words{std::string(line)};
        std::vector<std::string> t;
        for (std::string w; words >> w;) t.push_back(w);
        if (t.empty()) return;
        if (t[0] == "pattern") return open_pattern(line_no, t);
        // A row begins with its two-digit number (or, left out, with a note); a word of
        // letters was meant as a keyword, and the rows after it belong to what it would
        // have opened.
        if (t[0].starts_with("pattern") ||
            (t[0].size() > 2 && std::all_of(t[0].begin(), t[0].end(), [](unsigned char c) {
                 return std::isalpha(c) != 0;
             }))) {
            close_pattern(line_no);
            skipping_ = true;
            misspelt_ = true;
            return error(line_no,
                         "\"" + t[0] +
                             "\" is not a keyword: a line is \"pattern N\", a row "
                             "(its number, 00 to 3F, and 4 cells) or a comment after \";\"");
        }
        if (!pattern_) {
            // Rows after a pattern line that was refused belong to nothing; say so once.
            if (!skipping_) error(line_no, "a row before the first \"pattern\" line");
            skipping_ = true;
            return;
        }
        read_row(line_no, t);
    }

    void open_pattern(std::size_t line_no, const std::vector<std::string>& t) {
        close_pattern(line_no);
        skipping_ = true;
        if (t.size() != 2 || t[1].size() != 1 || t[1][0] < '0' ||
            t[1][0] >= static_cast<char>('0' + kPatterns))
            return error(line_no, "expected \"pattern N\" with N from 0 to 5");
        const auto p = static_cast<std::size_t>(t[1][0] - '0');
        if (seen_[p]) return error(line_no, "pattern " + t[1] + " is written twice");
        seen_[p] = true;
        skipping_ = false;
        pattern_ = p;
        rows_ = 0;
    }

    void close_pattern(std::size_t line_no) {
        if (pattern_ && rows_ != kRows)
            error(line_no, "pattern " + std::to_string(*pattern_) + " has " +
                               std::to_string(rows_) + " rows; a pattern has 64");
        pattern_.reset();
    }

    void read_row(std::size_t line_no, const std::vector<std::string>& t) {
        if (rows_ == kRows)
            return error(line_no, "a 65th row in pattern " + std::to_string(*pattern_));
        // A row number that does not read as two hex digits counts as 64, never expected.
        const std::size_t number =
            (t[0].size() == 2 ? hex_value(t[0]) : std::nullopt).value_or(kRows);
        if (number != rows_) {
            char expected[8];
            std::snprintf(expected, sizeof expected, "%02zX", rows_);
            error(line_no, "row number \"" + t[0] + "\" where row " + expected + " comes next");
            // Go on from the number written, so that one row left out or written twice
            // is one mistake and not one for every row after it.
            if (number < kRows) rows_ = number;
        }
        if (t.size() != 1 + 3 * kChannels) {
            error(line_no,
                  "a row holds its number and 4 cells of note, instrument and effect; "
                  "this one has " +
                      std::to_string(t.size()) + " words");
            ++rows_;
            return;
        }
        bool speed_set = false;
        for (std::size_t k = 0; k < kChannels; ++k) read_cell(line_no, k, &t[1 + 3 * k], speed_set);
        if (rows_ == 0 && sets_speed(*pattern_) && !speed_set)
            error(line_no, "the first row of pattern " + std::to_string(*pattern_) +
                               " must set the speed with B07");
        ++rows_;
    }

    void read_cell(std::size_t line_no, std::size_t k, const std::string* w, bool& speed_set) {
        const std::string where = "channel " + std::to_string(k) + ": ";
        const auto note = note_byte(w[0]);
        if (!note) error(line_no, where + "\"" + w[0] + "\" is not a note (C-4, C#4 ... or ---)");

        const auto instrument = w[1] == ".." ? 0u : hex_value(w[1]);
        if (w[1].size() != 2 || !instrument)
            error(line_no, where + "\"" + w[1] + "\" is not an instrument (two hex digits or ..)");
        else if (*instrument != 0 && (*instrument < 2 || *instrument > 6))
            error(line_no, where + "instrument " + w[1] + " is not one of the song's 02 to 06");

        const auto effect = w[2] == "..." ? 0u : hex_value(w[2]);
        if (w[2].size() != 3 || !effect)
            return error(line_no,
                         where + "\"" + w[2] + "\" is not an effect (three hex digits or ...)");
        const unsigned command = *effect >> 8;
        const unsigned param = *effect & 0xFF;
        const bool first_row = rows_ == 0 && sets_speed(*pattern_);
        if (command == 0 && param != 0)
            error(line_no, where + "effect 0 is used only with parameter 00");
        else if (command == 0xB && (param != kSpeed || !first_row))
            error(line_no,
                  where + "B07 belongs only on the first row of patterns 0, 1, 3, 4 and 5");
        else if (command != 0 && command != 3 && command != 4 && command != 5 && command != 0xB)
            error(line_no, where + "effect " + w[2].substr(0, 1) +
                               " is not one of the song's 3, 4, 5 and B");
        if (command == 0xB) speed_set = true;

        if (!note || !instrument) return;
        const std::size_t at =
            kPatternData + ((*pattern_ * kRows + rows_) * kChannels + k) * data::kCellSize;
        image_[at + data::kCellNote] = *note;
        image_[at + data::kCellInstrument] = static_cast<std::uint8_t>(*instrument);
        image_[at + data::kCellEffect] = static_cast<std::uint8_t>(command);
        image_[at + data::kCellParam] = static_cast<std::uint8_t>(param);
    }

    std::vector<std::uint8_t> image_ = fixed_parts();
    CompiledSong out_;
    std::array<bool, kPatterns> seen_{};
    std::optional<std::size_t> pattern_;
    std::size_t rows_ = 0;
    bool skipping_ = false;
    bool misspelt_ = false;
};

}  // namespace

CompiledSong compile_song(std::string_view text) { return Reader{}.run(text); }

std::string describe_song_error(std::string_view file, const SongError& error) {
    std::string where(file);
    if (error.line != 0) where += ":" + std::to_string(error.line);
    return where + ": error: " + error.text;
}

}  // namespace data
