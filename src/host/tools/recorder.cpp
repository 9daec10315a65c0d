#include "host/tools/recorder.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>
#include <type_traits>
#include <variant>

#include "data/module.h"
#include "host/formats/wav_writer.h"
#include "host/io/interrupt.h"
#include "host/io/output_file.h"
#include "host/io/progress.h"
#include "host/io/worker_pool.h"
#include "host/outputs/pass_clock.h"
#include "host/run/run.h"
#include "host/tools/check_module.h"
#include "host/tools/help_format.h"
#include "host/tools/program_inputs.h"
#include "platform/hardware.h"

namespace host {

namespace {

// Once Esc is down the program needs a frame pass and its shut-down; a run that is still
// going this much later has hung.
constexpr double kShutdownGraceSeconds = 10.0;
constexpr double kMaxSeconds = kMaxSoundSeconds;

// Two outputs under one name would share one temporary file, and the first put in place
// would hold a mix of both; an input named as an output would be lost to it.
void refuse_repeated_outputs(const RecordOptions& options) {
    std::vector<std::pair<std::string, std::filesystem::path>> named;
    for (const auto& kind : options.outputs)
        if (kind->asked())
            for (auto& path : kind->paths()) named.push_back(std::move(path));
    // An input of "-" is standard input, which no output can name.
    if (options.module && *options.module != "-") named.emplace_back("--module", *options.module);
    if (options.message && *options.message != "-")
        named.emplace_back("--message", *options.message);
    std::map<std::filesystem::path, std::string> seen;
    for (const auto& [option, path] : named) {
        if (path.empty()) throw UsageError(option + ": an empty file name");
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

Title title_of(const std::optional<std::filesystem::path>& module) {
    Title title;
    if (!module || *module == "-") return title;
    try {
        title = {module->stem().string(), module->stem().u16string()};
    } catch (const std::exception&) {  // a name that is not UTF-8 keeps ours
    }
    return title;
}

// How far the recording has come, and the interrupt that ends it early.
class ProgressSink final : public Sink {
public:
    ProgressSink(bool shown, double length)
        : progress_(shown ? stderr : nullptr, "recording", length) {}
    void on_retrace(const machine::ShownFrame& shown) override {
        throw_if_interrupted();
        progress_.at(machine::cycles_to_seconds(shown.retrace_cycle()));
    }
    void clear() { progress_.clear(); }

private:
    Progress progress_;
};

// A run that outlasts its deadline has a program that cannot get to its keyboard read:
// only music whose ticks leave it no time does that, which check-module refuses, so a
// module of the user's that still does is bad input, and the program's own a fault.
RunEnd run_to_the_end(Run& run, const RecordOptions& options, double length, unsigned loops) {
    try {
        return run.run();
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

// "(--wav, --vgm, ...) or --stats": the outputs that name a file, then the flags.
std::string output_names(const RecordOptions& options) {
    std::string files, flags;
    for (const auto& kind : options.outputs) {
        const OutputOption own = kind->options().front();
        std::string& list = std::holds_alternative<bool*>(own.target) ? flags : files;
        list += (list.empty() ? "" : ", ") + own.name;
    }
    return "(" + files + ") or " + flags;
}

}  // namespace

void add_record_options(CLI::App& command, RecordOptions& options) {
    command
        .add_option("--seconds", options.seconds,
                    "Clock time at which Esc is pressed; without it, Esc is pressed as the song "
                    "ends (one pass: 70.4 s for the demo's own)")
        ->type_name("SECONDS")
        ->check(kDecimalNumber);
    command
        .add_option("--loops", options.loops,
                    "Without --seconds: the passes of the song to record (default 1); the VGM "
                    "loops from the second")
        ->type_name("N")
        ->check(kDecimalNumber);
    for (const auto& kind : options.outputs)
        for (const OutputOption& option : kind->options()) {
            if (bool* const* flag = std::get_if<bool*>(&option.target)) {
                command.add_flag(option.name, **flag, option.help);
                continue;
            }
            std::visit(
                [&](auto* target) {
                    CLI::Option* added = command.add_option(option.name, *target, option.help);
                    added->type_name(option.type_name);
                    using Value = std::remove_pointer_t<decltype(target)>;
                    if constexpr (std::is_same_v<Value, std::optional<int>> ||
                                  std::is_same_v<Value, std::optional<unsigned>> ||
                                  std::is_same_v<Value, std::optional<double>>)
                        added->check(kDecimalNumber);
                },
                option.target);
        }
    command.add_flag("--inspect", options.inspect,
                     "The inspector's panel beside the picture in --frames, --screenshot and "
                     "--video, which are then 3,200 x 1,200: the player's rows, the chip's "
                     "channels with their scopes, the timer, the pages and the palette");
    command
        .add_option("--module", options.module,
                    "Play this module instead of the embedded one (checked first)")
        ->type_name("FILE");
    command
        .add_option("--message", options.message,
                    "Type this plain-text message instead of ours (checked first): each line a "
                    "row of 40 cells (a longer one runs on into the next), at most 20 rows; only "
                    "the font's a-z 1-6 9 ! . - + and the space, so no capitals: any other "
                    "character is refused as FILE:LINE:COLUMN")
        ->type_name("FILE");
}

RecordOptions record_options(const std::vector<std::string>& words) {
    RecordOptions options;
    CLI::App command("record", "record");
    add_record_options(command, options);
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        command.parse(reversed);
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    return options;
}

int record(const RecordOptions& options) {
    for (const auto& kind : options.outputs) kind->check();
    if (options.seconds && (!(*options.seconds >= 0.0) || *options.seconds > kMaxSeconds))
        throw UsageError("--seconds must be between 0 and 86400");
    if (options.seconds && options.loops)
        throw UsageError("--seconds and --loops both say when to stop; give one");
    const unsigned loops = options.loops.value_or(1);
    if (loops == 0) throw UsageError("--loops must be 1 or more");
    bool asked = false;
    for (const auto& kind : options.outputs) asked = asked || kind->asked();
    if (!asked)
        throw UsageError("record: nothing to write: name an output " + output_names(options));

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
    for (const auto& kind : options.outputs)
        if (kind->asked()) kind->check_length(length);
    refuse_repeated_outputs(options);
    if (options.inspect) {
        bool pictures = false;
        for (const auto& kind : options.outputs)
            pictures = pictures || (kind->asked() && kind->shows_pictures());
        if (!pictures)
            throw UsageError(
                "--inspect puts the panel beside the picture of --frames, --screenshot or "
                "--video, and none is asked for");
    }

    Run run;
    RecordPlan plan{.length = length, .title = title_of(options.module)};
    std::unique_ptr<PassClock> passes;
    if (options.seconds) {
        const machine::Cycles esc_at = machine::seconds_to_cycles(length);
        run.press_at(esc_at, platform::keyboard::kEscape);
        plan.deadline = esc_at + machine::seconds_to_cycles(kShutdownGraceSeconds);
    } else {
        // A whole song: Esc is pressed as the last pass ends, which only the run can tell.
        passes = std::make_unique<PassClock>(*song, loops);
        plan.passes = passes.get();
        plan.deadline = machine::seconds_to_cycles(2 * length + kShutdownGraceSeconds);
        run.add(*passes);
    }
    run.set_deadline(plan.deadline);

    // From the first output opened to the last put in place, an interrupt leaves through
    // the clean-up that removes them, however many come.
    const InterruptHandlers handlers;
    std::vector<std::unique_ptr<RecorderOutput>> outputs;
    // The PNGs, frames and screenshots, are compressed on every core. Made after the
    // outputs it writes to, it is gone before them when an error ends the run.
    WorkerPool encoders;
    plan.encoders = &encoders;
    // Before the outputs, so that it has drawn the panel when they take the frame.
    std::unique_ptr<Inspector> inspector;
    if (options.inspect) {
        inspector = std::make_unique<Inspector>();
        run.add(*inspector);
        plan.inspector = inspector.get();
    }
    // Every output is opened before the run, so that a path that cannot be written fails
    // at once rather than after a long recording.
    for (const auto& kind : options.outputs)
        if (kind->asked()) outputs.push_back(kind->open(plan));
    ProgressSink progress(options.progress, length);
    run.add(progress);
    for (const auto& output : outputs) run.add(*output);

    const RunEnd end = run_to_the_end(run, options, length, loops);

    // What can still fail goes first, so that a failure leaves no file behind.
    encoders.finish();
    for (const auto& output : outputs) output->finish();
    throw_if_interrupted();
    std::vector<Output*> files;
    for (const auto& output : outputs)
        for (Output* file : output->files()) files.push_back(file);
    commit_together(files);

    progress.clear();
    const RecordReport report{.list_written = options.list_written, .figures = stdout};
    for (const auto& output : outputs) output->report(end, report);
    return end.return_code;
}

}  // namespace host
