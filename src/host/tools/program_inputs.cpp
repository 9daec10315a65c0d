#include "host/tools/program_inputs.h"

#include <string>

#include "data/message.h"
#include "data/message_check.h"
#include "data/module.h"
#include "data/module_check.h"
#include "host/io/errors.h"
#include "host/io/input_file.h"
#include "host/tools/check_module.h"

namespace host {

namespace {

// Far more than any message can hold: a larger file is a mistake, not a message.
constexpr std::size_t kMaxMessageFileBytes = 64 * 1024;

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
    std::string text = input_name(file) + " is not a valid " + what + " (" +
                       std::to_string(errors.size()) +
                       (errors.size() == 1 ? " error):" : " errors):");
    for (const std::string& line : errors_shown(errors, "  ", false)) text += "\n" + line;
    return text;
}

std::vector<std::uint8_t> load_message(const std::filesystem::path& file) {
    const std::string text = read_message_file(file);
    if (data::is_stored_message(text))
        throw UsageError(input_name(file) +
                         " holds a message in the program's stored form, as dump-data's "
                         "message.bin; --message takes plain text, as dump-data's message.txt");
    const data::MessageSource source = data::read_message_text(text);
    std::vector<std::string> errors;
    for (const data::SourceError& e : source.errors)
        errors.push_back(input_name(file) + ":" + std::to_string(e.line) + ":" +
                         std::to_string(e.column) + ": " + e.text);
    // The typer's own rules follow from the glyphs', and are checked again as the
    // message is stored.
    data::StoredMessage stored;
    if (errors.empty()) stored = data::store_message(source.plain);
    for (const data::MessageError& e : stored.errors) errors.push_back(e.text);
    if (!errors.empty()) throw UsageError(listing(file, "message", errors));
    return std::move(stored.bytes);
}

}  // namespace

ProgramInputs load_program_inputs(const std::optional<std::filesystem::path>& module,
                                  const std::optional<std::filesystem::path>& message) {
    ProgramInputs inputs;
    if (module && message && *module == "-" && *message == "-")
        throw UsageError(
            "--module and --message both name standard input; one file may come from it");
    if (module) {
        inputs.module = read_module_file(*module);
        const ModuleCheck check = check_module_image(inputs.module);
        if (!check.errors.empty()) throw UsageError(listing(*module, "module", check.errors));
        inputs.song = check.run->passes;
        if (inputs.module.empty()) throw UsageError(input_name(*module) + " is empty");
    }
    if (message) inputs.message = load_message(*message);
    return inputs;
}

SelectedInputs::SelectedInputs(const ProgramInputs& inputs) {
    data::use_module(inputs.module);
    data::use_message(inputs.message);
}

SelectedInputs::~SelectedInputs() {
    data::use_module({});
    data::use_message({});
}

}  // namespace host
