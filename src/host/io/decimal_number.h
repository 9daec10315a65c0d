// Numbers on the command line are decimal, as the help gives them: "0x10" is no number of
// seconds, though the C library and CLI11 would read it as 16.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace host {

// [+-] digits [. digits] [e [+-] digits], with digits on at least one side of the point.
inline bool is_decimal_number(std::string_view text) {
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        return at - from;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    return at == text.size();
}

}  // namespace host
