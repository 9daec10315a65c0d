// The page's worker (worker.js): a second copy of the module, beside the one that plays,
// which checks the user's module and message and makes the saves. The checks are the
// command line's own (load_program_inputs), on files put in the module's memory file
// system under the user's names, so that its errors read as the command line's lines; the
// saves run the program as `retrace-tool record --wav/--vgm` does without --seconds, into
// the same writers, so that their bytes are the recorder's.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/module.h"
#include "host/formats/vgm_writer.h"
#include "host/formats/wav_writer.h"
#include "host/io/errors.h"
#include "host/outputs/pass_clock.h"
#include "host/run/run.h"
#include "host/run/sink.h"
#include "host/tools/check_module.h"
#include "host/tools/program_inputs.h"
#include "machine/clock.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// clang-format off
EM_JS(void, worker_progress, (double done), {
    if (Module.onProgress) Module.onProgress(done);
});
// clang-format on

// As the recorder has it: the time the program has to shut down once Esc is down.
constexpr double kShutdownGraceSeconds = 10.0;

// What the last call made: its text (errors, or none) and its bytes.
std::string g_text;
std::vector<unsigned char> g_bytes;

std::optional<fs::path> named(const char* name) {
    if (!name || !*name) return std::nullopt;
    return fs::path(name);
}

// The whole song's sound, handed to its writer as the run makes it, with its progress.
class SongSound final : public Sink {
public:
    explicit SongSound(double length) : length_(length) {}

    void log_to(std::vector<unsigned char>& out, std::u16string title) {
        log_.emplace(out, std::move(title));
    }
    void wav_to(std::vector<unsigned char>& out, std::uint64_t most_samples,
                const std::string& title) {
        wav_.emplace(out, machine::kSampleRate, most_samples);
        wav_->tag(title, kRecordWavSoftware);
    }

    unsigned takes() const override { return log_ ? kChipWrites : kSamples; }
    void on_retrace(const machine::ShownFrame& shown) override {
        const double at = machine::cycles_to_seconds(shown.retrace_cycle());
        if (at - reported_ < 1.0) return;
        reported_ = at;
        worker_progress(at / length_);
    }
    void on_samples(std::span<const std::int16_t> samples) override { wav_->write(samples); }
    void on_chip_write(const machine::ChipWrite& write) override { log_->write(write); }
    void on_end(const RunEnd& end) override { end_ = end.end_cycle; }

    void finish() {
        if (log_) log_->finish(end_);
        if (wav_) wav_->finish();
    }

private:
    std::optional<VgmWriter> log_;
    std::optional<WavWriter> wav_;
    double length_;
    double reported_ = 0.0;
    machine::Cycles end_ = 0;
};

// record --wav FILE or --vgm FILE, with --module and --message as given and no --seconds:
// one pass of the song, Esc pressed as it ends.
void save(bool vgm, const std::optional<fs::path>& module, const std::optional<fs::path>& message) {
    const ProgramInputs inputs = load_program_inputs(module, message);
    const SelectedInputs selected(inputs);
    const SongPasses song = inputs.song ? *inputs.song : song_passes(data::embedded_module());
    const double length = static_cast<double>(song.ticks(1)) / song.tick_rate;
    const std::string title = module ? module->stem().string() : "retrace";

    Run run;
    PassClock passes(song, 1);
    run.add(passes);
    const machine::Cycles deadline = machine::seconds_to_cycles(2 * length + kShutdownGraceSeconds);
    run.set_deadline(deadline);
    g_bytes.clear();
    SongSound sound(length);
    if (vgm)
        sound.log_to(g_bytes, module ? module->stem().u16string() : u"retrace");
    else  // the recorder's bound: the samples at its rate, the chip's, by the deadline
        sound.wav_to(g_bytes, deadline / machine::kCyclesPerSample + 2, title);
    run.add(sound);
    run.run();
    sound.finish();
}

const char* answer(const std::function<void()>& work) {
    g_text.clear();
    try {
        work();
    } catch (const std::exception& e) {
        g_text = e.what();
        if (g_text.empty()) g_text = "failed";
    }
    return g_text.c_str();
}

}  // namespace

}  // namespace host

// What worker.js calls. Each returns "" or what went wrong, in the command line's words.
extern "C" {

// A file of the user's, where the checks find it: `name` in the working directory.
EMSCRIPTEN_KEEPALIVE const char* retrace_put_file(const char* name, const std::uint8_t* bytes,
                                                  std::size_t size) {
    return host::answer([&] {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        if (!out.flush()) throw host::HostError(std::string("cannot keep ") + name);
    });
}

// The module and message files named (either may be "") as record --module and --message
// check them. The message's stored form is then retrace_bytes().
EMSCRIPTEN_KEEPALIVE const char* retrace_check_inputs(const char* module, const char* message) {
    return host::answer([&] {
        const host::ProgramInputs inputs =
            host::load_program_inputs(host::named(module), host::named(message));
        host::g_bytes.assign(inputs.message.begin(), inputs.message.end());
    });
}

// The whole song's sound for the module and message files named, as record --vgm (`vgm`)
// or --wav makes it; the file's bytes are then retrace_bytes().
EMSCRIPTEN_KEEPALIVE const char* retrace_save(int vgm, const char* module, const char* message) {
    return host::answer([&] { host::save(vgm != 0, host::named(module), host::named(message)); });
}

EMSCRIPTEN_KEEPALIVE const unsigned char* retrace_bytes() { return host::g_bytes.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t retrace_bytes_size() { return host::g_bytes.size(); }

}  // extern "C"
