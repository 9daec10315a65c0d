#include "host/run/headless.h"

#include <memory>

#include "platform/hardware.h"

namespace machine {

HeadlessOptions press_escape_at(Cycles at) {
    HeadlessOptions options;
    options.keys.push_back({at, platform::keyboard::kEscape});
    return options;
}

HeadlessResult run_headless(void (*entry)(), const HeadlessOptions& options) {
    auto pc = std::make_unique<Pc>();
    HeadlessResult result;
    for (const KeyPress& key : options.keys) pc->keyboard().schedule(key.at, key.code);
    if (options.on_keyboard) options.on_keyboard(pc->keyboard());
    pc->set_deadline(options.deadline);
    pc->set_observer(options.observer);
    pc->set_skip_polls(options.skip_polls);
    if (options.on_chip_write)
        pc->opl2().set_write_listener(options.on_chip_write);
    else
        pc->opl2().set_write_listener(
            [&result](const ChipWrite& write) { result.chip_writes.push_back(write); });

    auto drain_sound = [&] {
        std::vector<std::int16_t> block = pc->opl2().take_samples();
        if (block.empty()) return;
        if (options.on_samples)
            options.on_samples(block);
        else
            result.samples.insert(result.samples.end(), block.begin(), block.end());
    };
    pc->vga().set_retrace_listener([&](const ShownFrame& shown) {
        ++result.frame_count;
        if (options.keep_frames) result.frames.push_back(shown.frame());
        if (options.on_frame) options.on_frame(shown.frame());
        if (options.on_retrace) options.on_retrace(shown);
        // Hand the sound over as it is made, so that long runs need not hold it all.
        pc->opl2().render_until(shown.retrace_cycle());
        drain_sound();
    });

    result.return_code = pc->run(entry);
    result.end_cycle = pc->now();
    drain_sound();  // DOS terminate has rendered the sound up to the end
    result.timer_interrupts = pc->timer_interrupts();
    return result;
}

}  // namespace machine
