// --help in 80 columns for both programs. CLI11 sets each description beside a column of
// names and prints it on one line however long; this wraps it at words, so that an option
// of any length keeps the help readable on a plain terminal.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "host/io/decimal_number.h"

namespace host {

// For every option that takes a number: CLI11 reads 0x10 as 16.
inline const CLI::Validator kDecimalNumber(
    [](const std::string& text) {
        return is_decimal_number(text) ? std::string() : "\"" + text + "\" is not a decimal number";
    },
    "", "decimal");

constexpr std::size_t kHelpWidth = 80;

// `text` broken at spaces into lines of at most `width` characters (a longer word keeps a
// line of its own); the line breaks it has already stay.
inline std::string wrap_words(std::string_view text, std::size_t width) {
    std::string out;
    std::size_t column = 0;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of(" \n");
        const std::string_view word = text.substr(0, end);
        if (column > 0 && column + 1 + word.size() > width) {
            out += '\n';
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        if (end == std::string_view::npos) break;
        if (text[end] == '\n') {
            out += '\n';
            column = 0;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() { column_width(26); }

    std::string make_option_desc(const CLI::Option* option) const override {
        return wrap_words(option->get_description(), kHelpWidth - column_width_);
    }
    // Command names are short: their descriptions get a wider column.
    std::string make_subcommand(const CLI::App* command) const override {
        constexpr std::size_t kNames = 16;
        std::stringstream out;
        CLI::detail::format_help(out, command->get_display_name(true),
                                 wrap_words(command->get_description(), kHelpWidth - kNames),
                                 kNames);
        return out.str();
    }
};

}  // namespace host
