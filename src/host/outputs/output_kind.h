// The recorder's outputs. Each is one kind in a file of its own: it names its options (the
// first its own, any others shaping it), checks them, and opens a sink that takes what it
// needs from the run, finishes, and is put in place with the others. Adding an output is
// its file, its factory declared below and one line in recorder_outputs().
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/formats/png_writer.h"
#include "host/io/output_file.h"
#include "host/run/inspector.h"
#include "host/run/sink.h"
#include "machine/clock.h"

namespace host {

class PassClock;
class WorkerPool;

// One option of an output: a value the command line fills in, or a flag.
struct OutputOption {
    using Target = std::variant<std::optional<std::filesystem::path>*, std::optional<int>*,
                                std::optional<unsigned>*, std::optional<double>*, std::string*,
                                std::vector<std::string>*, bool*>;
    std::string name;  // "--wav"
    std::string type_name;
    std::string help;
    Target target;
};

// The title the files carry: the module file's name without its extension, or ours.
struct Title {
    std::string utf8 = "retrace";
    std::u16string utf16 = u"retrace";
};

// What every output may need to know of the recording before it starts.
struct RecordPlan {
    double length = 0.0;           // seconds until Esc, as far as they are known before the run
    machine::Cycles deadline = 0;  // the run ends by then at the latest
    Title title;
    // A whole song's passes, as the run finds them; none for a recording of --seconds.
    const PassClock* passes = nullptr;
    // The PNG encoders, on every core; finished before any output is.
    WorkerPool* encoders = nullptr;
    // With --inspect, the inspector whose panel the pictures show beside the frame; it
    // draws at each retrace before any output takes the frame.
    const Inspector* inspector = nullptr;
};

// The frame with the panel beside it, as the inspector drew it at this retrace.
InspectedFrame inspected(const machine::ShownFrame& shown, const Inspector& inspector);

// Where an output says what it did, once every output is in place.
struct RecordReport {
    bool list_written = false;     // "wrote FILE (SIZE)" on standard error
    std::FILE* figures = nullptr;  // standard output
};

class RecorderOutput : public Sink {
public:
    // Whatever can still fail once the run is over: the last bytes, ffmpeg's end.
    virtual void finish() = 0;
    // The files to put in place together.
    virtual std::vector<Output*> files() = 0;
    virtual void report(const RunEnd& end, const RecordReport& to) = 0;
};

class OutputKind {
public:
    virtual ~OutputKind() = default;
    virtual std::vector<OutputOption> options() = 0;
    virtual bool asked() const = 0;
    // It shows the picture, and with --inspect the panel beside it.
    virtual bool shows_pictures() const { return false; }
    // What the options alone can tell (an option that shapes an output not asked for, a
    // value out of range); throws UsageError.
    virtual void check() const {}
    // What the recording's length tells; throws UsageError.
    virtual void check_length(double) const {}
    // The paths the output would write, each with the option that names it, so that no
    // two outputs share one.
    virtual std::vector<std::pair<std::string, std::filesystem::path>> paths() const = 0;
    // Opens the files, so that a path that cannot be written fails before the run.
    virtual std::unique_ptr<RecorderOutput> open(const RecordPlan& plan) = 0;
};

// An option given to shape an output that is not asked for is a UsageError.
void refuse_orphan(bool given, bool asked, const std::string& option, const std::string& owner);

std::unique_ptr<OutputKind> wav_output();
std::unique_ptr<OutputKind> channels_output();
std::unique_ptr<OutputKind> vgm_output();
std::unique_ptr<OutputKind> frames_output();
std::unique_ptr<OutputKind> screenshot_output();
std::unique_ptr<OutputKind> video_output();
std::unique_ptr<OutputKind> trace_output();
std::unique_ptr<OutputKind> stats_output();

// Every kind, in the order of the help and of the "wrote" lines.
std::vector<std::unique_ptr<OutputKind>> recorder_outputs();

}  // namespace host
