// retrace-tool: the recorder and the other tools around the demo.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "host/io/interrupt.h"
#include "host/io/output_file.h"
#include "host/io/progress.h"
#include "host/tools/check_module.h"
#include "host/tools/compile_song.h"
#include "host/tools/dump_data.h"
#include "host/tools/help_format.h"
#include "host/tools/play_options.h"
#include "host/tools/recorder.h"
#include "host/tools/vgm2wav.h"
#include "machine/pc.h"

namespace {

// CLI11 takes a word it does not know for a stray argument and asks for a command; this
// names the word and the commands there are. Options come before the command only as
// --help and --version, which take no value, so the first word is the command.
bool refuse_unknown_command(const CLI::App& app, int argc, char** argv) {
    std::string known;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        known += (known.empty() ? "" : ", ") + command->get_name();
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with('-')) continue;
        const auto named = [word](const CLI::App* command) { return command->get_name() == word; };
        if (!app.get_subcommands(named).empty()) return false;
        std::fprintf(stderr,
                     "retrace-tool: unknown command \"%s\"; the commands are %s (see --help)\n",
                     argv[i], known.c_str());
        return true;
    }
    if (argc > 1) return false;  // options alone: CLI11 answers them
    std::fprintf(stderr, "retrace-tool: name a command: %s (see --help)\n", known.c_str());
    return true;
}

void list_written(bool quiet, const std::filesystem::path& path) {
    if (!quiet) std::fprintf(stderr, "%s\n", host::written_line(path).c_str());
}

}  // namespace

int main(int argc, char** argv) try {
    CLI::App app{"retrace-tool: record the retrace demo on its virtual PC, and tools around it",
                 "retrace-tool"};
    // Set first: each command takes its formatter from here as it is made.
    app.formatter(std::make_shared<host::HelpFormatter>());
    app.require_subcommand(1);
    app.set_version_flag("--version", "retrace-tool " RETRACE_VERSION);
    app.footer(
        "Examples:\n"
        "  retrace-tool record --wav retrace.wav --vgm retrace.vgm\n"
        "  retrace-tool record --seconds 10 --frames frames/\n"
        "  retrace-tool vgm2wav retrace.vgm retrace.wav\n\n"
        "Each command has its own help: retrace-tool record --help");
    // Bad usage is one line on standard error, as every other error here.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "retrace-tool: " + std::string(e.what()) + " (see --help)\n";
    });

    // -q on each command that writes files; only one command runs.
    bool quiet = false;

    host::RecordOptions record;
    CLI::App* record_cmd = app.add_subcommand(
        "record", "Run the demo unpaced and write its sound, pictures and chip log");
    host::add_record_options(*record_cmd, record);
    record_cmd->add_flag("-q,--quiet", quiet, "No progress line, and no list of the files written");
    record_cmd->footer(
        "Examples:\n"
        "  # The whole song, as sound and as a log of the chip's writes\n"
        "  retrace-tool record --wav retrace.wav --vgm retrace.vgm\n"
        "  # Twice round at CD rate, the end faded out\n"
        "  retrace-tool record --loops 2 --rate 44100 --fade 8 --wav retrace.wav\n"
        "  # Ten seconds of frames, and the picture at 5 s\n"
        "  retrace-tool record --seconds 10 --frames frames/ --screenshot 5:shot.png\n\n"
        "On a terminal a line on standard error shows how far the recording has come;\n"
        "at the end the files written are listed there (neither with --quiet).\n"
        "Output files appear only when complete. Exit code: the program's (0); 2 for\n"
        "bad usage, 1 for a failure of the host (a path that cannot be written, ffmpeg\n"
        "missing or failing); 130 for Ctrl-C, 128 + N for signal N (SIGTERM 143,\n"
        "SIGHUP 129), and no file is left.");

    std::filesystem::path dump_dir;
    CLI::App* dump_cmd =
        app.add_subcommand("dump-data", "Write the demo's module, message and their sources");
    dump_cmd->add_option("DIR", dump_dir, "Directory to write into; made if missing")
        ->required()
        ->type_name("");
    bool force = false;
    dump_cmd->add_flag("--force", force,
                       "Replace files in DIR that differ from what dump-data writes (an "
                       "edited song.txt), rather than keep them and write nothing");
    dump_cmd->add_flag("-q,--quiet", quiet, "No list of the files written");
    dump_cmd->footer(
        "Writes DIR/module.bin and DIR/message.bin as the program carries them;\n"
        "DIR/song.txt, the song text that compile-song builds module.bin from; and\n"
        "DIR/message.txt, the message as plain text, as --message takes it.\n"
        "A file already there is left alone if it is the same, and kept if it\n"
        "differs (exit code 1, nothing written) unless --force is given.\n\n"
        "Examples:\n"
        "  retrace-tool dump-data demo\n"
        "  # A message of your own, begun from the demo's: edit mine.txt, then record\n"
        "  cp demo/message.txt mine.txt\n"
        "  retrace-tool record --message mine.txt --seconds 30 --video mine.mp4");

    std::filesystem::path song_in, song_out;
    CLI::App* compile_cmd =
        app.add_subcommand("compile-song", "Build a module from a song text, as the build does");
    compile_cmd->add_option("SONG.txt", song_in, "The song text; - for standard input")
        ->required()
        ->type_name("");
    compile_cmd->add_option("-o,--output", song_out, "The module image to write")
        ->required()
        ->type_name("FILE");
    compile_cmd->add_flag("-q,--quiet", quiet, "No line naming the module written");
    compile_cmd->footer(
        "Examples:\n"
        "  # The demo's own song to start from; it compiles to the embedded module\n"
        "  retrace-tool dump-data mine\n"
        "  retrace-tool compile-song mine/song.txt -o mine/song.bin\n"
        "  # A song of your own, heard\n"
        "  retrace-tool compile-song my-song.txt -o my-song.bin\n"
        "  retrace-tool record --module my-song.bin --wav my-song.wav\n\n"
        "Each mistake is one line on standard error: FILE:LINE: error: channel N: ...\n"
        "Exit code: 0; 2 for bad usage or a song with mistakes (then nothing is written),\n"
        "1 for a failure of the host.");

    std::optional<std::filesystem::path> module_file;
    CLI::App* check_cmd = app.add_subcommand(
        "check-module", "Check a module against the format's limits, say what it plays");
    check_cmd
        ->add_option("FILE", module_file,
                     "Module image (- for standard input); the embedded module if left out")
        ->type_name("");
    bool all_errors = false;
    check_cmd->add_flag("--all", all_errors,
                        "List every error of an invalid module, not only the first 10");
    check_cmd->footer(
        "Examples:\n"
        "  retrace-tool check-module\n"
        "  retrace-tool check-module my-song.bin\n\n"
        "The song is played on the player alone, and a module whose tick's work lasts\n"
        "longer than the time to the next tick is refused, naming the row.\n"
        "Exit code: 0 for a module within the limits; 2 for one outside them, each\n"
        "mistake a line on standard error (the first 10 without --all); 1 for a failure\n"
        "of the host.");

    std::filesystem::path vgm_in;
    std::optional<std::filesystem::path> wav_out;
    int wav_rate = machine::kSampleRate;
    CLI::App* vgm2wav_cmd =
        app.add_subcommand("vgm2wav", "Render a VGM log's YM3812 writes as a 16-bit WAV");
    vgm2wav_cmd->add_option("IN", vgm_in, "VGM file, or one gzipped (.vgz); - for standard input")
        ->required()
        ->type_name("");
    const CLI::Option* wav_out_word =
        vgm2wav_cmd->add_option("OUT", wav_out, "WAV file to write; - for standard output")
            ->type_name("");
    const CLI::Option* wav_out_option =
        vgm2wav_cmd->add_option("-o,--output", wav_out, "The same as OUT")->type_name("FILE");
    vgm2wav_cmd
        ->add_option("--rate", wav_rate,
                     "The WAV's sample rate, such as 44100 or 48000 (resampled by "
                     "libsoxr); default the chip's own, 49,716 Hz")
        ->type_name("HZ")
        ->check(host::kDecimalNumber);
    host::PlayOptions play;
    host::add_play_options(*vgm2wav_cmd, play);
    std::optional<std::filesystem::path> channels_dir;
    vgm2wav_cmd
        ->add_option("--channels", channels_dir,
                     "Also each chip channel's own sound as DIR/channel-N.wav (and each "
                     "drum's, where rhythm mode plays them), at 49,716 Hz sample for sample "
                     "beside the mix at that rate; DIR must be new or empty")
        ->type_name("DIR");
    vgm2wav_cmd->add_flag("-q,--quiet", quiet,
                          "No progress line, and no line naming the WAV written");
    vgm2wav_cmd->footer(
        "Examples:\n"
        "  retrace-tool vgm2wav song.vgm song.wav\n"
        "  retrace-tool vgm2wav --rate 48000 song.vgm -o song-48k.wav\n"
        "  retrace-tool vgm2wav --loops 1 --fade 0 song.vgm once.wav\n"
        "  retrace-tool vgm2wav song.vgm song.wav --channels song-channels\n\n"
        "A log for two YM3812s gives a stereo WAV, the first chip on the left.\n"
        "A long log shows its progress on a terminal, as record does.\n"
        "Exit code: 0; 2 for bad usage or a bad VGM file, 1 for a failure of the host.");

    if (refuse_unknown_command(app, argc, argv)) return 2;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    try {
        const bool terminal = ::isatty(STDERR_FILENO) != 0;
        if (*record_cmd) {
            record.progress = terminal && !quiet;
            record.list_written = !quiet;
            return host::record(record);
        }
        if (*dump_cmd)
            for (const auto& path : host::dump_data(dump_dir, force)) list_written(quiet, path);
        if (*compile_cmd) {
            const int code = host::compile_song(song_in, song_out, std::cerr);
            if (code == 0) list_written(quiet, song_out);
            return code;
        }
        if (*check_cmd) host::check_module(module_file, all_errors, std::cout, std::cerr);
        if (*vgm2wav_cmd) {
            if (!wav_out || (wav_out_word->count() > 0 && wav_out_option->count() > 0))
                throw host::UsageError("vgm2wav: name one WAV to write, as OUT or -o FILE");
            host::vgm2wav(vgm_in, *wav_out, wav_rate, std::cerr, terminal && !quiet, play,
                          channels_dir);
            list_written(quiet, *wav_out);
            if (channels_dir) list_written(quiet, *channels_dir);
        }
    } catch (const host::PipeClosed&) {
        return host::PipeClosed::kExitCode;
    } catch (const host::Interrupted& e) {
        std::fprintf(stderr, "retrace-tool: %s\n", e.what());
        return e.exit_code();
    } catch (const host::UsageError& e) {
        std::fprintf(stderr, "retrace-tool: %s\n", e.what());
        return 2;
    } catch (const host::HostError& e) {
        std::fprintf(stderr, "retrace-tool: %s\n", e.what());
        return 1;
    } catch (const machine::MachineFault& e) {
        std::fprintf(stderr, "retrace-tool: the virtual PC stopped: %s\n", e.what());
        return 1;
    }
    return 0;
} catch (const std::bad_alloc&) {
    std::fprintf(stderr, "retrace-tool: out of memory\n");
    return 1;
} catch (const std::exception& e) {
    // Whatever else fails is a failure of the host, reported as one.
    std::fprintf(stderr, "retrace-tool: %s\n", e.what());
    return 1;
}
