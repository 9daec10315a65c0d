#include "data/module_check.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "data/describe_byte.h"

namespace data {

namespace {

// Lower case is refused because parse_hex_field subtracts 55 from any letter: "a" (97) gives 42,
// so "0a" would read as 2A.
bool is_hex_digit(std::uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F'); }

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string number(std::size_t n) { return std::to_string(n); }

// Reports each field character that is not a digit; true when there was none.
bool check_field_digits(std::span<const std::uint8_t> image, std::vector<std::string>& errors) {
    const std::size_t before = errors.size();
    for (const HeaderField& f : kReadFields)
        for (int i = 0; i < f.digits; ++i) {
            const std::size_t at = f.at + static_cast<std::size_t>(i);
            if (!is_hex_digit(image[at]))
                errors.push_back("header byte " + number(at) + " (" + describe_byte(image[at]) +
                                 ") in the " + f.name + " is not a hexadecimal digit 0-9 or A-F");
        }
    return errors.size() == before;
}

void check_header(std::span<const std::uint8_t> image, std::uint8_t no_write_delay,
                  const ModuleSettings& s, std::vector<std::string>& errors) {
    if (s.channel_count == 0)
        errors.push_back("channel field " + hex(parse_hex_field(image, kChannelField) & 0xFFu, 2) +
                         " gives 0 channels; it must be 00 to FE (1 to 255 channels)");
    // A divisor of 0 passes, since it counts as 65,536; 1 to 1FF are reported unless
    // no_write_delay is 1.
    if (no_write_delay != 1 && s.timer_divisor >= 1 && s.timer_divisor < 0x200)
        errors.push_back("divisor " + hex(s.timer_divisor, 4) +
                         " is below 0200: the wait after each chip write would never end");
}

void check_cells(std::span<const std::uint8_t> image, const ModuleSettings& s, std::uint8_t pattern,
                 std::vector<std::string>& errors) {
    const std::size_t start = pattern_start(s, pattern);
    // Cells from the tenth on are carried but never read, so whatever they hold is harmless.
    const std::size_t played = std::min<std::size_t>(s.channel_count, kMaxPlayedChannels);
    for (std::size_t row = 0; row < kRowsPerPattern; ++row)
        for (std::size_t channel = 0; channel < played; ++channel) {
            const std::size_t cell = start + (row * s.channel_count + channel) * kCellSize;
            const std::uint8_t instrument = image[cell + kCellInstrument];
            if (instrument > s.records)
                errors.push_back("pattern " + number(pattern) + ", row " + number(row) +
                                 ", channel " + number(channel) + ": instrument " +
                                 number(instrument) + " is above the " + number(s.records) +
                                 " records");
        }
}

}  // namespace

std::vector<std::uint8_t> positions_in_play(const ModuleSettings& settings) {
    std::vector<std::uint8_t> positions;
    // The counter is wider than a byte so that the loop ends when last_order is 255.
    for (unsigned i = 0; i <= settings.last_order; ++i)
        positions.push_back(static_cast<std::uint8_t>(i));
    if (settings.restart_order > settings.last_order) positions.push_back(settings.restart_order);
    return positions;
}

std::size_t pattern_start(const ModuleSettings& settings, std::uint8_t pattern) {
    return settings.pattern_data + pattern_offset(pattern, settings.channel_count);
}

std::size_t pattern_size(const ModuleSettings& settings) {
    return kRowsPerPattern * kCellSize * settings.channel_count;
}

std::vector<std::string> check_module(std::span<const std::uint8_t> image,
                                      std::uint8_t no_write_delay) {
    std::vector<std::string> errors;
    if (image.size() > kPositionSpace) {
        errors.push_back("the image is " + number(image.size()) +
                         " bytes; 16-bit positions reach only the first " + number(kPositionSpace));
        return errors;
    }
    // An image that passes this holds every header field and all 256 order entries, so the reads
    // below need no size test.
    if (image.size() < kRecordsAt) {
        errors.push_back("the image ends at byte " + number(image.size()) +
                         ", before the end of the order list at " + number(kRecordsAt));
        return errors;
    }
    // Settings read from fields that are not hexadecimal mean nothing to the module's
    // author, and every position checked with them would only add noise.
    if (!check_field_digits(image, errors)) return errors;
    const ModuleSettings s = read_settings(image);
    check_header(image, no_write_delay, s, errors);
    // With 0 channels every pattern has size 0 and the same start, which leaves nothing to check.
    if (s.channel_count == 0) return errors;

    // A set, so that a pattern named by several positions has its cells checked once.
    std::set<std::uint8_t> inside;
    for (const std::uint8_t position : positions_in_play(s)) {
        const std::uint8_t pattern = image[kOrderListAt + position];
        const std::string where =
            "position " + number(position) + " (pattern " + number(pattern) + ")";
        // Multiplied at full width to catch what pattern_offset drops: 64 x 4 is 256, which
        // becomes 0 there and lands on pattern 0.
        const std::size_t product = std::size_t{pattern} * s.channel_count;
        if (product >= 256)
            errors.push_back(where + ": " + number(pattern) + " x " + number(s.channel_count) +
                             " channels is " + number(product) +
                             ", not below 256, so it plays another pattern's rows");
        const std::size_t start = pattern_start(s, pattern);
        // One past the last byte, so it may equal the image size: with 7 records and 4 channels,
        // pattern 5 starts at 5,894 and ends at 6,918.
        const std::size_t end = start + pattern_size(s);
        if (end > image.size())
            errors.push_back(where + ": the pattern lies at bytes " + number(start) + " to " +
                             number(end - 1) + ", past the image's end at " + number(image.size()));
        else
            inside.insert(pattern);
    }
    for (const std::uint8_t pattern : inside) check_cells(image, s, pattern, errors);
    return errors;
}

}  // namespace data
