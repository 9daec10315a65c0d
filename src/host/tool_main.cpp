// retrace-tool: the recorder and the other tools around the demo.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>

#include "host/check_module.h"
#include "host/compile_song.h"
#include "host/dump_data.h"
#include "host/interrupt.h"
#include "host/output_file.h"
#include "host/recorder.h"
#include "host/vgm2wav.h"
#include "machine/pc.h"

int main(int argc, char** argv) {
    CLI::App app{"retrace-tool: record the retrace demo on its virtual PC, and tools around it"};
    app.require_subcommand(1);
    // Bad usage is one line on standard error, as every other error here.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "retrace-tool: " + std::string(e.what()) + " (see --help)\n";
    });

    host::RecordOptions record;
    CLI::App* record_cmd = app.add_subcommand(
        "record", "Run the demo unpaced until Esc is pressed at a clock time, and write files");
    record_cmd
        ->add_option("--seconds", record.seconds,
                     "Clock time at which Esc is pressed; without it, Esc is pressed as "
                     "the song ends (one pass: 70.4 s for the demo's own)")
        ->type_name("SECONDS");
    record_cmd
        ->add_option("--loops", record.loops,
                     "Without --seconds: the passes of the song to record (default 1); "
                     "the VGM loops from the second")
        ->type_name("N");
    record_cmd->add_option("--trace", record.trace,
                           "Every port access: cycle, in/out, port, width, value (tab-separated)");
    record_cmd->add_option("--wav", record.wav, "The chip's sound: mono 16-bit WAV at 49,716 Hz");
    record_cmd
        ->add_option("--rate", record.rate,
                     "--wav's sample rate, such as 44100 or 48000 (resampled by libsoxr); "
                     "default the chip's own, 49,716 Hz")
        ->type_name("HZ");
    record_cmd->add_option("--fade", record.fade, "Fade out the last SECONDS of --wav")
        ->type_name("SECONDS");
    record_cmd->add_option("--vgm", record.vgm,
                           "The chip's register writes as a VGM 1.51 log (YM3812), with a GD3 tag");
    record_cmd->add_option(
        "--frames", record.frames,
        "Every displayed frame as DIR/frame-NNNNNN.png (320 x 200, palette, pHYs 6:5) and "
        "DIR/frames.tsv (frame, retrace cycle, start address); DIR must be new or empty");
    record_cmd
        ->add_option("--frames-scale", record.frames_scale,
                     "1x1 (default) or 5x6: --frames at 1,600 x 1,200 with square pixels, "
                     "for viewers that ignore pHYs")
        ->type_name("1x1|5x6");
    record_cmd->add_option("--screenshot", record.screenshots,
                           "SECONDS:FILE: the frame shown at that clock time as a 1,600 x 1,200 "
                           "palette PNG; may be given more than once");
    record_cmd->add_option("--video", record.video,
                           "A video at 1,600 x 1,200 and 70.086 frames a second, made by ffmpeg "
                           "from PATH, as its name says: .mp4 or .mkv (H.264, AAC), .webm (VP9, "
                           "Opus)");
    record_cmd
        ->add_option("--video-fps", record.video_fps,
                     "--video at this many frames a second (such as 60), each showing the "
                     "picture on the screen at its time")
        ->type_name("N");
    record_cmd->add_option("--module", record.module,
                           "Play this module instead of the embedded one (checked first)");
    record_cmd->add_option("--message", record.message,
                           "Type this plain-text message instead of ours (checked first): at most "
                           "800 characters, 40 a line; a-z 1-6 9 ! . - + have glyphs, any other "
                           "character leaves its cell blank");
    record_cmd->footer(
        "Output files appear only when complete. Exit code: the program's (0); 2 for bad usage, "
        "1 for a failure of the host (a path that cannot be written, ffmpeg missing or failing).");

    std::filesystem::path dump_dir;
    CLI::App* dump_cmd =
        app.add_subcommand("dump-data", "Write the demo's module, message and their sources");
    dump_cmd->add_option("DIR", dump_dir, "Directory to write into; made if missing")->required();
    dump_cmd->footer(
        "Writes DIR/module.bin and DIR/message.bin as the program carries them;\n"
        "DIR/song.txt, the song text that compile-song builds module.bin from; and\n"
        "DIR/message.txt, the message as plain text, as --message takes it.");

    std::filesystem::path song_in, song_out;
    CLI::App* compile_cmd =
        app.add_subcommand("compile-song", "Build a module from a song text, as the build does");
    compile_cmd->add_option("SONG.txt", song_in, "The song text")->required()->type_name("");
    compile_cmd->add_option("-o,--output", song_out, "The module image to write")
        ->required()
        ->type_name("FILE");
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
        "check-module", "Check a module against the format's limits and summarise what it plays");
    check_cmd->add_option("FILE", module_file, "Module image; the embedded module if left out");

    std::filesystem::path vgm_in, wav_out;
    int wav_rate = machine::kSampleRate;
    CLI::App* vgm2wav_cmd = app.add_subcommand(
        "vgm2wav", "Render a VGM log's YM3812 writes as a mono 16-bit WAV at 49,716 Hz");
    vgm2wav_cmd->add_option("IN", vgm_in, "VGM file (uncompressed)")->required();
    vgm2wav_cmd->add_option("OUT", wav_out, "WAV file to write")->required();
    vgm2wav_cmd
        ->add_option("--rate", wav_rate,
                     "The WAV's sample rate, such as 44100 or 48000 (resampled by "
                     "libsoxr); default the chip's own, 49,716 Hz")
        ->type_name("HZ");
    vgm2wav_cmd->footer(
        "Exit code: 0; 2 for bad usage or a bad VGM file, 1 for a failure of the host.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    try {
        if (*record_cmd) {
            record.progress = ::isatty(STDERR_FILENO) != 0;
            return host::record(record);
        }
        if (*dump_cmd) host::dump_data(dump_dir);
        if (*compile_cmd) return host::compile_song(song_in, song_out, std::cerr);
        if (*check_cmd) host::check_module(module_file, std::cout, std::cerr);
        if (*vgm2wav_cmd) host::vgm2wav(vgm_in, wav_out, wav_rate);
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
}
