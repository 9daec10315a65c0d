// retrace: the demo in a window with sound. With no arguments it runs the program as it
// is; options only choose another module or message. It prints nothing in normal use;
// its exit code is the program's return code.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "host/io/errors.h"
#include "host/tools/help_format.h"
#include "host/tools/play_options.h"
#include "host/tools/program_inputs.h"
#include "host/window/player_front_end.h"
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
    "  F1              The inspector beside the picture: the player's rows, the\n"
    "                  chip's channels, the machine; again for the chip's\n"
    "                  registers; a third time, off\n"
    "  1-9             Mute a chip channel, or hear it again; with Shift, hear\n"
    "                  it alone; 0 hears every channel again\n"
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

constexpr const char* kPlayKeys =
    "Keys in the window:\n"
    "  Space           Pause and go on\n"
    "  Left, Right     Back or on 5 seconds (with Shift, 30)\n"
    "  Home            The log from its start\n"
    "  N, P            The next log, the previous one\n"
    "  L               Loop the log playing for ever, with no fade; again to end it\n"
    "  1-9             Mute a channel of the chip, or hear it again\n"
    "  Shift+1-9       Hear that channel alone; 0 hears them all again\n"
    "  F11             Full screen on and off\n"
    "  F12             Save the picture shown as retrace-NNNN.png\n"
    "  Esc             Quit (so does closing the window)\n"
    "\n"
    "A log with a loop point plays its loop twice and fades over its last 4 seconds; one\n"
    "without plays to its end. Logs for other chips are skipped with a line each, as\n"
    "retrace-tool vgm2wav skips them; a log of two YM3812s plays the first on the left.\n"
    "What the sound device is given is vgm2wav's render of the same log, sample for sample,\n"
    "muted channels left out. The picture is the log's tag above the chip's channels:\n"
    "each one's key, note, envelopes and its own sound over the last 20 ms.\n"
    "Exit code: 0; 2 for bad usage or when none of the logs can be played; 1 without a\n"
    "display.\n"
    "\n"
    "Examples:\n"
    "  retrace play song.vgz\n"
    "  retrace play --loops 1 music/\n"
    "  retrace play soundtrack.m3u";

}  // namespace

int main(int argc, char** argv) try {
    CLI::App app{"retrace: the demo in a window, with its music", "retrace"};
    app.formatter(std::make_shared<host::HelpFormatter>());
    std::optional<std::filesystem::path> module, message;
    app.add_option("--module", module, "Play this module instead of the embedded one")
        ->type_name("FILE");
    app.add_option("--message", message, "Type this plain-text message instead of ours")
        ->type_name("FILE");
    bool inspect = false;
    app.add_flag("--inspect", inspect, "Start with the inspector shown (F1)");
    app.set_version_flag("--version", "retrace " RETRACE_VERSION);
    app.footer(kKeys);

    std::vector<std::filesystem::path> logs;
    host::PlayOptions play;
    CLI::App* play_cmd = app.add_subcommand(
        "play", "Play YM3812 logs (VGM) live, one after another, with the chip to watch");
    play_cmd->add_option("FILE", logs, "A .vgm or .vgz log, an .m3u playlist, or a folder of logs")
        ->required()
        ->type_name("");
    host::add_play_options(*play_cmd, play);
    play_cmd->footer(kPlayKeys);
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

    if (*play_cmd) {
        if (module || message) {
            std::fprintf(stderr, "retrace: play takes no --module or --message (see --help)\n");
            return 2;
        }
        try {
            return host::run_player(logs, play);
        } catch (const host::UsageError& e) {
            std::fprintf(stderr, "retrace: %s\n", e.what());
            return 2;
        }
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
    return host::run_window(inspect);
} catch (const std::bad_alloc&) {
    std::fprintf(stderr, "retrace: out of memory\n");
    return 1;
} catch (const std::exception& e) {
    std::fprintf(stderr, "retrace: %s\n", e.what());
    return 1;
}
