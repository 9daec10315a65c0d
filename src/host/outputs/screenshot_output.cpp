// --screenshot SECONDS:FILE, as often as asked: the frame shown at a clock time, as the
// window's F12 saves it.
#include <cstdio>

#include "host/formats/png_writer.h"
#include "host/io/decimal_number.h"
#include "host/io/progress.h"
#include "host/io/worker_pool.h"
#include "host/outputs/output_kind.h"

namespace host {

namespace {

struct Shot {
    double seconds;
    std::filesystem::path path;
};

Shot parse(const std::string& request) {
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
    return {at, request.substr(colon + 1)};
}

class ScreenshotOutput final : public RecorderOutput {
public:
    ScreenshotOutput(const std::vector<Shot>& shots, const RecordPlan& plan)
        : encoders_(*plan.encoders), inspector_(plan.inspector) {
        for (const Shot& shot : shots)
            shots_.push_back({shot, machine::seconds_to_cycles(shot.seconds),
                              std::make_unique<OutputFile>(shot.path)});
    }

    void on_retrace(const machine::ShownFrame& shown) override {
        for (Pending& shot : shots_) {
            if (shot.taken || shown.retrace_cycle() <= shot.at) continue;
            const auto write = [file = shot.file.get()](WorkerPool::Bytes png) {
                file->write(png);
            };
            if (inspector_) {
                auto copy = std::make_shared<const InspectedFrame>(inspected(shown, *inspector_));
                encoders_.submit([copy] { return encode_png(*copy); }, write);
            } else {
                auto copy = std::make_shared<const machine::Frame>(shown.frame());
                encoders_.submit([copy] { return encode_png(*copy, kScreenshotShape); }, write);
            }
            shot.taken = true;
        }
    }
    void finish() override {
        for (const Pending& shot : shots_)
            if (!shot.taken)
                throw UsageError("--screenshot " + shot.shot.path.string() +
                                 ": the program showed no frame then");
    }
    std::vector<Output*> files() override {
        std::vector<Output*> files;
        for (Pending& shot : shots_) files.push_back(shot.file.get());
        return files;
    }
    void report(const RunEnd&, const RecordReport& to) override {
        if (!to.list_written) return;
        for (const Pending& shot : shots_)
            std::fprintf(stderr, "%s\n", written_line(shot.shot.path).c_str());
    }

private:
    struct Pending {
        Shot shot;
        machine::Cycles at;
        std::unique_ptr<OutputFile> file;
        bool taken = false;
    };
    std::vector<Pending> shots_;
    WorkerPool& encoders_;
    const Inspector* inspector_;
};

class ScreenshotKind final : public OutputKind {
public:
    std::vector<OutputOption> options() override {
        return {{"--screenshot", "SECONDS:FILE",
                 "The frame shown at clock time SECONDS as a 1,600 x 1,200 palette PNG (3,200 x "
                 "1,200 with --inspect); may be given more than once",
                 &requests_}};
    }
    bool asked() const override { return !requests_.empty(); }
    bool shows_pictures() const override { return true; }
    void check() const override {
        for (const std::string& request : requests_) parse(request);
    }
    void check_length(double length) const override {
        for (const std::string& request : requests_) {
            if (parse(request).seconds < length) continue;
            char text[64];
            std::snprintf(text, sizeof text, ": Esc ends the recording at %.2f s, before that",
                          length);
            throw UsageError("--screenshot " + request + text);
        }
    }
    std::vector<std::pair<std::string, std::filesystem::path>> paths() const override {
        std::vector<std::pair<std::string, std::filesystem::path>> paths;
        for (const std::string& request : requests_)
            paths.emplace_back("--screenshot", parse(request).path);
        return paths;
    }
    std::unique_ptr<RecorderOutput> open(const RecordPlan& plan) override {
        std::vector<Shot> shots;
        for (const std::string& request : requests_) shots.push_back(parse(request));
        return std::make_unique<ScreenshotOutput>(shots, plan);
    }

private:
    std::vector<std::string> requests_;
};

}  // namespace

std::unique_ptr<OutputKind> screenshot_output() { return std::make_unique<ScreenshotKind>(); }

}  // namespace host
