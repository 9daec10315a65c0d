#include "host/outputs/output_kind.h"

namespace host {

void refuse_orphan(bool given, bool asked, const std::string& option, const std::string& owner) {
    if (given && !asked) throw UsageError(option + " shapes " + owner + ", which is not asked for");
}

InspectedFrame inspected(const machine::ShownFrame& shown, const Inspector& inspector) {
    return {shown.frame(), inspector.panel(), inspector.palette()};
}

std::vector<std::unique_ptr<OutputKind>> recorder_outputs() {
    std::vector<std::unique_ptr<OutputKind>> kinds;
    kinds.push_back(wav_output());
    kinds.push_back(channels_output());
    kinds.push_back(vgm_output());
    kinds.push_back(frames_output());
    kinds.push_back(screenshot_output());
    kinds.push_back(video_output());
    kinds.push_back(trace_output());
    kinds.push_back(stats_output());
    return kinds;
}

}  // namespace host
