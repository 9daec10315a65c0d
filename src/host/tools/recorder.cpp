#include "host/tools/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

#include "data/module.h"
#include "host/formats/fade_out.h"
#include "host/formats/png_writer.h"
#include "host/formats/resampler.h"
#include "host/formats/trace_writer.h"
#include "host/formats/vgm_writer.h"
#include "host/formats/video_format.h"
#include "host/formats/wav_writer.h"
#include "host/io/interrupt.h"
#include "host/io/output_file.h"
#include "host/io/progress.h"
#include "host/io/worker_pool.h"
#include "host/outputs/frame_directory.h"
#include "host/outputs/pass_clock.h"
#include "host/outputs/run_stats.h"
#include "host/outputs/video_pipe.h"
#include "host/run/headless.h"
#include "host/tools/check_module.h"
#include "host/tools/decimal_number.h"
#include "host/tools/program_inputs.h"
#include "shell/shell.h"

namespace host {

namespace {

// Once Esc is down the program needs a frame pass and its shut-down; a run that is still
// going this much later has hung.
constexpr double kShutdownGraceSeconds = 10.0;
constexpr double kMaxSeconds = kMaxSoundSeconds;
// Above the VGA's own rate a frame would only be shown twice.
constexpr unsigned kMaxVideoFps = 70;

struct Screenshot {
    machine::Cycles at;
    std::filesystem::path path;
    std::unique_ptr<OutputFile> file;  // opened with the other outputs
    bool taken = false;
};

Screenshot parse_screenshot(const std::string& request, double seconds) {
    const std::size_t colon = request.find(':');
    double at = -1.0;
    std::size_t used = 0;
    try {
        if (colon != std::string::npos && is_decimal_number(request.substr(0, colon)))
            at = std::stod(request.substr(0, colon), &used);
    } catch (const std::exception&) {
    }
    if (colon == std::string::npos || used != colon || colon + 1 == request.size() || !(at >= 0.0))
        throw UsageError("--screenshot wants SECONDS:FILE, not \"" + request + "\"");
    if (at >= seconds) {
        char text[64];
        std::snprintf(text, sizeof text, ": Esc ends the recording at %.2f s, before that",
                      seconds);
        throw UsageError("--screenshot " + request + text);
    }
    return {machine::seconds_to_cycles(at), request.substr(colon + 1), nullptr};
}

// Two outputs under one name would share one temporary file, and the first put in place
// would hold a mix of both.
void refuse_repeated_outputs(const RecordOptions& options,
                             const std::vector<Screenshot>& screenshots) {
    std::vector<std::pair<std::string, std::filesystem::path>> named;
    const auto add = [&](const char* option, const std::optional<std::filesystem::path>& path) {
        if (path) named.emplace_back(option, *path);
    };
    add("--wav", options.wav);
    add("--vgm", options.vgm);
    add("--frames", options.frames);
    add("--video", options.video);
    add("--trace", options.trace);
    for (const Screenshot& shot : screenshots) named.emplace_back("--screenshot", shot.path);
    // The figures follow the run on standard output, where they would end a file's bytes.
    if (options.stats) named.emplace_back("--stats", "-");
    // An input named as an output would be lost to it.
    add("--module", options.module);
    add("--message", options.message);
    std::map<std::filesystem::path, std::string> seen;
    for (const auto& [option, path] : named) {
        std::error_code ignored;
        const std::filesystem::path& named_path = path == "-" ? "/dev/stdout" : path;
        std::filesystem::path key = std::filesystem::weakly_canonical(
            std::filesystem::absolute(named_path, ignored), ignored);
        if (key.empty()) key = path.lexically_normal();
        if (!key.has_filename()) key = key.parent_path();
        const auto [earlier, fresh] = seen.emplace(key, option);
        if (!fresh)
            throw UsageError(earlier->second + " and " + option + " both name " +
                             (path == "-" ? "standard output" : path.string()));
    }
}

PngShape frames_shape(const std::string& scale) {
    if (scale == "1x1") return {.vga_aspect = true};
    if (scale == "5x6") return kScreenshotShape;
    throw UsageError(
        "--frames-scale is 1x1 (320 x 200, pixels 6:5 as the VGA drew them) or 5x6 "
        "(1,600 x 1,200, square pixels), not \"" +
        scale + "\"");
}

// The options that shape one output make no sense without it.
void refuse_orphan_options(const RecordOptions& options) {
    const auto need = [](bool given, bool output, const char* option, const char* owner) {
        if (given && !output)
            throw UsageError(std::string(option) + " shapes " + owner + ", which is not asked for");
    };
    need(options.rate.has_value(), options.wav.has_value(), "--rate", "--wav");
    need(options.fade != 0.0, options.wav.has_value(), "--fade", "--wav");
    need(options.frames_scale != "1x1", options.frames.has_value(), "--frames-scale", "--frames");
    need(options.video_fps.has_value(), options.video.has_value(), "--video-fps", "--video");
    if (options.seconds && options.loops)
        throw UsageError("--seconds and --loops both say when to stop; give one");
}

// The title the files carry: the module file's name without its extension, or ours.
struct Title {
    std::string utf8 = "retrace";
    std::u16string utf16 = u"retrace";
};

// A run that outlasts its deadline has a program that cannot get to its keyboard read:
// only music whose ticks leave it no time does that, which check-module refuses, so a
// module of the user's that still does is bad input, and the program's own a fault.
machine::HeadlessResult run_to_the_end(const machine::HeadlessOptions& run,
                                       const RecordOptions& options, double length,
                                       unsigned loops) {
    try {
        return machine::run_headless(shell::run_program, run);
    } catch (const machine::DeadlinePassed&) {
        char text[200];
        if (options.seconds)
            std::snprintf(text, sizeof text,
                          "Esc was pressed at %.2f s, and %.0f s later the program had still not "
                          "read it and ended",
                          length, kShutdownGraceSeconds);
        else
            std::snprintf(text, sizeof text,
                          "the song's %u pass%s should end at %.2f s, and at %.2f s the program "
                          "had still not ended",
                          loops, loops == 1 ? "" : "es", length,
                          2 * length + kShutdownGraceSeconds);
        if (!options.module) throw machine::MachineFault(text);
        throw UsageError(options.module->string() + ": " + text +
                         ": the music's ticks leave the picture and the keyboard too little time");
    }
}

Title title_of(const std::optional<std::filesystem::path>& module) {
    Title title;
    if (!module || *module == "-") return title;
    try {
        title = {module->stem().string(), module->stem().u16string()};
    } catch (const std::exception&) {  // a name that is not UTF-8 keeps ours
    }
    return title;
}

}  // namespace

int record(const RecordOptions& options) {
    refuse_orphan_options(options);
    if (options.seconds && (!(*options.seconds >= 0.0) || *options.seconds > kMaxSeconds))
        throw UsageError("--seconds must be between 0 and 86400");
    const unsigned loops = options.loops.value_or(1);
    if (loops == 0) throw UsageError("--loops must be 1 or more");
    const int rate = options.rate.value_or(machine::kSampleRate);
    check_rate_option(rate);
    if (options.video_fps && (*options.video_fps == 0 || *options.video_fps > kMaxVideoFps))
        throw UsageError("--video-fps must be between 1 and 70");
    const PngShape frame_shape = frames_shape(options.frames_scale);
    if (options.video) video_container(*options.video);

    // Another module or message is checked before any output exists.
    const ProgramInputs inputs = load_program_inputs(options.module, options.message);
    const SelectedInputs selected(inputs);
    // The song's passes are played out only when they say when Esc is pressed.
    std::optional<SongPasses> song = inputs.song;
    if (!options.seconds && !song) song = song_passes(data::embedded_module());
    // How long the run lasts until Esc, as far as it is known before it runs: a song's
    // ticks are a little longer in the program than the divisor makes them.
    const double length = options.seconds
                              ? *options.seconds
                              : static_cast<double>(song->ticks(loops)) / song->tick_rate;
    if (length > kMaxSeconds) {
        char text[96];
        std::snprintf(text, sizeof text, "--loops %u: %.0f s of song, more than 86400", loops,
                      length);
        throw UsageError(text);
    }
    if (!(options.fade >= 0.0) || options.fade > length) {
        char text[96];
        std::snprintf(text, sizeof text, "--fade must be between 0 and the recording's %.2f s",
                      length);
        throw UsageError(text);
    }

    machine::HeadlessOptions run;
    if (options.seconds) {
        const machine::Cycles esc_at = machine::seconds_to_cycles(length);
        run = machine::press_escape_at(esc_at);
        run.deadline = esc_at + machine::seconds_to_cycles(kShutdownGraceSeconds);
    } else {
        run.deadline = machine::seconds_to_cycles(2 * length + kShutdownGraceSeconds);
    }

    // From the first output opened to the last put in place, an interrupt leaves through
    // the clean-up that removes them, however many come.
    const InterruptHandlers handlers;
    // Every output is opened before the run, so that a path that cannot be written fails
    // at once rather than after a long recording.
    std::vector<Screenshot> screenshots;
    for (const std::string& request : options.screenshots)
        screenshots.push_back(parse_screenshot(request, length));
    refuse_repeated_outputs(options, screenshots);
    for (Screenshot& shot : screenshots) shot.file = std::make_unique<OutputFile>(shot.path);
    std::unique_ptr<FrameDirectory> frames;
    if (options.frames) frames = std::make_unique<FrameDirectory>(*options.frames, frame_shape);
    const Title title = title_of(options.module);
    std::unique_ptr<OutputFile> vgm_file;
    std::unique_ptr<VgmWriter> vgm;
    if (options.vgm) {
        vgm_file = std::make_unique<OutputFile>(*options.vgm);
        vgm = std::make_unique<VgmWriter>(*vgm_file, title.utf16);
    }
    std::unique_ptr<OutputFile> wav_file;
    std::unique_ptr<WavWriter> wav;
    // The chip's samples, resampled, then faded, on their way into the WAV.
    std::unique_ptr<FadeOut> wav_fade;
    std::unique_ptr<Resampler> wav_rate;
    if (options.wav) {
        wav_file = std::make_unique<OutputFile>(*options.wav);
        // The run ends by its deadline at the latest, which bounds the samples it makes.
        const std::uint64_t chip_samples = run.deadline / machine::kCyclesPerSample + 1;
        wav = std::make_unique<WavWriter>(
            *wav_file, rate,
            chip_samples * static_cast<std::uint64_t>(rate) / machine::kSampleRate + 1);
        // libsndfile adds its version to a software string that does not name it, and
        // the file's bytes would change with the library.
        wav->tag(title.utf8, "retrace-tool record (libsndfile)");
        wav_fade =
            std::make_unique<FadeOut>(static_cast<std::size_t>(std::llround(options.fade * rate)),
                                      [&wav](std::span<const std::int16_t> s) { wav->write(s); });
        wav_rate = std::make_unique<Resampler>(
            machine::kSampleRate, rate,
            [&wav_fade](std::span<const std::int16_t> s) { wav_fade->write(s); });
    }
    std::unique_ptr<OutputFile> trace_file;
    std::unique_ptr<TraceWriter> trace;
    if (options.trace) {
        trace_file = std::make_unique<OutputFile>(*options.trace);
        trace = std::make_unique<TraceWriter>(*trace_file);
        run.observer = trace.get();
    }
    std::unique_ptr<VideoPipe> video;
    if (options.video)
        video = std::make_unique<VideoPipe>(*options.video, options.video_fps.value_or(0));
    // The PNGs, frames and screenshots, are compressed on every core. Made after the
    // outputs it writes to, it is gone before them when an error ends the run.
    WorkerPool encoders;

    // A whole song: Esc is pressed as the last pass ends, which only the run can tell.
    std::unique_ptr<PassClock> passes;
    if (!options.seconds) {
        passes = std::make_unique<PassClock>(*song, loops, run.observer);
        run.observer = passes.get();
        run.on_keyboard = [&passes](machine::Keyboard& keyboard) { passes->attach(keyboard); };
        if (vgm) passes->log_to(*vgm);
    }
    // The log goes into the file as it is made: a run of hours holds none of it.
    run.on_chip_write = [&](const machine::ChipWrite& write) {
        if (passes)
            passes->on_chip_write(write);
        else if (vgm)
            vgm->write(write);
    };

    Progress progress(options.progress ? stderr : nullptr, "recording", length);
    run.on_retrace = [&](const machine::ShownFrame& shown) {
        throw_if_interrupted();
        progress.at(machine::cycles_to_seconds(shown.retrace_cycle()));
        if (frames) frames->add(shown.frame(), encoders);
        if (video) video->add_frame(shown.frame());
        for (Screenshot& shot : screenshots) {
            if (shot.taken || shown.retrace_cycle() <= shot.at) continue;
            auto copy = std::make_shared<const machine::Frame>(shown.frame());
            encoders.submit([copy] { return encode_png(*copy, kScreenshotShape); },
                            [&shot](WorkerPool::Bytes png) { shot.file->write(png); });
            shot.taken = true;
        }
    };
    std::uint64_t samples_made = 0;
    run.on_samples = [&](std::span<const std::int16_t> samples) {
        samples_made += samples.size();
        if (wav) wav_rate->write(samples);
        if (video) video->add_samples(samples);
    };

    const machine::HeadlessResult result = run_to_the_end(run, options, length, loops);

    for (const Screenshot& shot : screenshots)
        if (!shot.taken)
            throw UsageError("--screenshot " + shot.file->path().string() +
                             ": the program showed no frame then");
    // What can still fail goes first, so that a failure leaves no file behind.
    encoders.finish();
    if (video) video->finish();
    if (wav) {
        wav_rate->finish();
        wav_fade->finish();
        wav->finish();
    }
    if (trace) trace->finish();
    if (passes)
        passes->finish_log(result.end_cycle);
    else if (vgm)
        vgm->finish(result.end_cycle);
    throw_if_interrupted();

    std::vector<Output*> outputs;
    for (Screenshot& shot : screenshots) outputs.push_back(shot.file.get());
    for (Output* output :
         std::initializer_list<Output*>{frames.get(), vgm_file.get(), wav_file.get(),
                                        trace_file.get(), video ? &video->file() : nullptr})
        if (output) outputs.push_back(output);
    commit_together(outputs);

    progress.clear();
    if (options.list_written) {
        for (const auto& path :
             {options.wav, options.vgm, options.video, options.frames, options.trace})
            if (path) std::fprintf(stderr, "%s\n", written_line(*path).c_str());
        for (const Screenshot& shot : screenshots)
            std::fprintf(stderr, "%s\n", written_line(shot.path).c_str());
    }
    if (options.stats) {
        print_stats({.clock_cycles = result.end_cycle,
                     .frames = result.frame_count,
                     .timer_interrupts = result.timer_interrupts,
                     .samples = samples_made},
                    stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            const std::string why =
                std::string("cannot write the figures to standard output: ") + std::strerror(errno);
            if (errno == EPIPE) throw PipeClosed(why);
            throw HostError(why);
        }
    }
    return result.return_code;
}

}  // namespace host
