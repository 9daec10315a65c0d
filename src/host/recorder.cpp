#include "host/recorder.h"

#include <memory>

#include "host/output_file.h"
#include "host/trace_writer.h"
#include "machine/headless.h"
#include "shell/shell.h"

namespace host {

namespace {
// Once Esc is down the program needs a frame pass and its shut-down; a run that is still
// going this much later has hung.
constexpr double kShutdownGraceSeconds = 10.0;
}  // namespace

int record(const RecordOptions& options) {
    if (!(options.seconds >= 0.0) || options.seconds > 24 * 3600.0)
        throw UsageError("--seconds must be between 0 and 86400");

    const machine::Cycles esc_at = machine::seconds_to_cycles(options.seconds);
    machine::HeadlessOptions run = machine::press_escape_at(esc_at);
    run.deadline = esc_at + machine::seconds_to_cycles(kShutdownGraceSeconds);
    run.on_samples = [](std::span<const std::int16_t>) {};

    std::unique_ptr<OutputFile> trace_file;
    std::unique_ptr<TraceWriter> trace;
    if (options.trace) {
        trace_file = std::make_unique<OutputFile>(*options.trace);
        trace = std::make_unique<TraceWriter>(*trace_file);
        run.observer = trace.get();
    }

    const machine::HeadlessResult result = machine::run_headless(shell::run_program, run);

    if (trace) {
        trace->finish();
        trace_file->commit();
    }
    return result.return_code;
}

}  // namespace host
