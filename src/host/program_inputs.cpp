#include "host/program_inputs.h"

#include <string>

#include "data/message.h"
#include "data/message_check.h"
#include "data/module.h"
#include "data/module_check.h"
#include "host/check_module.h"
#include "host/input_file.h"
#include "host/output_file.h"

namespace host {

namespace {

// Far more than any message can hold: a larger file is a mistake, not a message.
constexpr std::size_t kMaxMessageFileBytes = 64 * 1024;

// Drops one line ending at the end of the file, LF or CR LF, so that it doesn't count as part of
// the message: "HI\r\n" gives "HI", while "HI\n\n" keeps one newline.
std::string read_message_file(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = read_input_file(
        file, kMaxMessageFileBytes, "is far longer than a message can be (800 characters)");
    std::string text(bytes.begin(), bytes.end());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

std::string listing(const std::filesystem::path& file, const std::string& what,
                    const std::vector<std::string>& errors) {
    std::string text = file.string() + " is not a valid " + what + ":";
    for (const std::string& e : errors) text += "\n  " + e;
    return text;
}

}  // namespace

ProgramInputs load_program_inputs(const std::optional<std::filesystem::path>& module,
                                  const std::optional<std::filesystem::path>& message) {
    ProgramInputs inputs;
    if (module) {
        inputs.module = read_module_file(*module);
        // The program runs with its chip writes waiting on the timer.
        const std::vector<std::string> errors = data::check_module(inputs.module, 0);
        if (!errors.empty()) throw UsageError(listing(*module, "module", errors));
        if (inputs.module.empty()) throw UsageError(module->string() + " is empty");
    }
    if (message) {
        data::StoredMessage stored = data::store_message(read_message_file(*message));
        if (!stored.errors.empty()) {
            std::vector<std::string> errors;
            for (const data::MessageError& e : stored.errors) errors.push_back(e.text);
            throw UsageError(listing(*message, "message", errors));
        }
        inputs.message = std::move(stored.bytes);
    }
    return inputs;
}

SelectedInputs::SelectedInputs(const ProgramInputs& inputs) {
    data::use_module(inputs.module);
    data::use_message(inputs.message);
}

// Goes back to the embedded inputs, not to whatever was selected before: a SelectedInputs nested
// in another would end the outer one's selection too.
SelectedInputs::~SelectedInputs() {
    data::use_module({});
    data::use_message({});
}

}  // namespace host
