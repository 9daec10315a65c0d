#include "host/run/run.h"

#include <vector>

#include "shell/shell.h"

namespace host {

// The accesses for more than one sink. One sink is the PC's observer itself, so that the
// common case (the song's pass clock alone) costs no more than it did before sinks.
class Run::Fanout final : public machine::AccessObserver {
public:
    explicit Fanout(std::vector<Sink*> sinks) : sinks_(std::move(sinks)) {}
    void on_access(const machine::Access& access) override {
        for (Sink* sink : sinks_) sink->on_access(access);
    }
    void on_repeated_reads(const machine::Access& first, std::uint64_t count,
                           machine::Cycles interval) override {
        for (Sink* sink : sinks_) sink->on_repeated_reads(first, count, interval);
    }

private:
    std::vector<Sink*> sinks_;
};

Run::Run(void (*entry)()) : entry_(entry ? entry : shell::run_program) {}

Run::~Run() = default;

RunEnd Run::run() {
    std::vector<Sink*> watchers;
    std::vector<Sink*> writers;
    for (Sink* sink : sinks_) {
        const unsigned takes = sink->takes();
        if (takes & Sink::kSamples) sound_sinks_.push_back(sink);
        if (takes & Sink::kChipWrites) writers.push_back(sink);
        if (takes & Sink::kAccesses) watchers.push_back(sink);
        if (takes & Sink::kVoices) voice_sinks_.push_back(sink);
    }
    machine::Pc& pc = *pc_;
    // Sound nobody takes is still made, for the chip's timers and status, but never kept.
    pc.opl2().set_keep_samples(!sound_sinks_.empty());
    keep_voices_if_wanted(pc.now());
    if (writers.size() == 1)
        pc.opl2().set_write_listener([sink = writers.front()](const machine::ChipWrite& write) {
            sink->on_chip_write(write);
        });
    else if (!writers.empty())
        pc.opl2().set_write_listener([writers](const machine::ChipWrite& write) {
            for (Sink* sink : writers) sink->on_chip_write(write);
        });
    if (watchers.size() == 1) {
        pc.set_observer(watchers.front());
    } else if (!watchers.empty()) {
        fanout_ = std::make_unique<Fanout>(std::move(watchers));
        pc.set_observer(fanout_.get());
    }
    pc.vga().set_retrace_listener([this](const machine::ShownFrame& shown) { on_retrace(shown); });
    for (Sink* sink : sinks_) sink->start(*this);

    RunEnd end;
    end.return_code = pc.run(entry_);
    pass_sound(pc.now());  // DOS terminate has rendered the sound up to the end
    end.end_cycle = pc.now();
    end.frames = frames_;
    end.timer_interrupts = pc.timer_interrupts();
    for (Sink* sink : sinks_) sink->on_end(end);
    return end;
}

void Run::on_retrace(const machine::ShownFrame& shown) {
    ++frames_;
    for (Sink* sink : sinks_) sink->on_retrace(shown);
    // The sound is handed over as it is made, so that a long run never holds it all.
    pass_sound(shown.retrace_cycle());
    if (!pacing_) return;
    pacing_->pace();
    while (halted_) pacing_->wait_halted();
}

void Run::pass_sound(machine::Cycles until) {
    machine::Opl2Device& chip = pc_->opl2();
    chip.render_until(until);
    if (chip.keeps_voices()) {
        const machine::opl2::VoiceSamples voices = chip.take_voices();
        if (!voices[0].empty())
            for (Sink* sink : voice_sinks_)
                if (sink->wants_voices()) sink->on_voices(voices);
    }
    keep_voices_if_wanted(until);
    if (sound_sinks_.empty()) return;
    const std::vector<std::int16_t> block = chip.take_samples();
    if (block.empty()) return;
    for (Sink* sink : sound_sinks_) sink->on_samples(block);
}

void Run::keep_voices_if_wanted(machine::Cycles now) {
    bool wanted = false;
    for (const Sink* sink : voice_sinks_) wanted = wanted || sink->wants_voices();
    pc_->opl2().set_keep_voices(now, wanted);
}

void Run::set_muted(std::uint16_t channels) {
    muted_ = static_cast<std::uint16_t>(channels & ((1u << machine::opl2::kChannels) - 1));
    pc_->opl2().set_heard(pc_->now(),
                          machine::opl2::kAllVoices & ~machine::opl2::voices_of_channels(muted_));
}

}  // namespace host
