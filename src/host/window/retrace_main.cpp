// retrace: the demo in a window with sound. With no arguments it runs the program as it
// is; options only choose another module or message. It prints nothing in normal use;
// its exit code is the program's return code.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>

#include "host/io/errors.h"
#include "host/tools/help_format.h"
#include "host/tools/program_inputs.h"
#include "host/window/window_front_end.h"

namespace {

constexpr const char* kKeys =
    "Keys in the window:\n"
    "  Esc             End the demo, through its own shut-down\n"
    "  F11, Alt+Enter  Full screen (at the desktop's resolution) on and off\n"
    "  F12             Save the picture shown as retrace-NNNN.png (1,600 x 1,200)\n"
    "                  in the current directory, under the first free number\n"
    "  Pause           Halt the virtual PC and its sound; press again to go on\n"
    "  M               Sound off and on\n"
    "  Any other key of the main block reaches the program, which heeds only Esc.\n"
    "Closing the window, Ctrl-C and SIGTERM press Esc for the program.\n"
    "\n"
    "A module or message is checked before the window opens, as retrace-tool record\n"
    "checks them (see retrace-tool record --help).\n"
    "Exit code: the program's (0); 2 for bad usage or input; 1 without a display.\n"
    "\n"
    "Examples:\n"
    "  retrace\n"
    "  retrace --message hello.txt\n"
    "  retrace --module module.bin --message message.txt";

}  // namespace

int main(int argc, char** argv) try {
    CLI::App app{"retrace: the demo in a window, with its music", "retrace"};
    app.formatter(std::make_shared<host::HelpFormatter>());
    std::optional<std::filesystem::path> module, message;
    app.add_option("--module", module, "Play this module instead of the embedded one")
        ->type_name("FILE");
    app.add_option("--message", message, "Type this plain-text message instead of ours")
        ->type_name("FILE");
    app.set_version_flag("--version", "retrace " RETRACE_VERSION);
    app.footer(kKeys);
    app.get_formatter()->column_width(20);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "retrace: " + std::string(e.what()) + " (see --help)\n";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    host::ProgramInputs inputs;
    try {
        inputs = host::load_program_inputs(module, message);
    } catch (const host::UsageError& e) {
        std::fprintf(stderr, "retrace: %s\n", e.what());
        return 2;
    } catch (const host::HostError& e) {
        std::fprintf(stderr, "retrace: %s\n", e.what());
        return 1;
    }
    const host::SelectedInputs selected(inputs);
    return host::run_window();
} catch (const std::bad_alloc&) {
    std::fprintf(stderr, "retrace: out of memory\n");
    return 1;
} catch (const std::exception& e) {
    std::fprintf(stderr, "retrace: %s\n", e.what());
    return 1;
}
