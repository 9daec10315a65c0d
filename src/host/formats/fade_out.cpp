#include "host/formats/fade_out.h"

namespace host {

FadeOut::FadeOut(std::size_t length, SampleSink sink) : length_(length), sink_(std::move(sink)) {
    held_.reserve(length_);
}

void FadeOut::write(std::span<const std::int16_t> samples) {
    out_.clear();
    for (const std::int16_t s : samples) {
        if (held_.size() < length_) {
            held_.push_back(s);
            continue;
        }
        if (length_ == 0) {
            out_.push_back(s);
            continue;
        }
        out_.push_back(held_[next_]);
        held_[next_] = s;
        next_ = next_ + 1 == length_ ? 0 : next_ + 1;
    }
    if (!out_.empty()) sink_(out_);
}

void FadeOut::finish() {
    // Passed on in pieces, so that a long fade is not held twice.
    constexpr std::size_t kPiece = 1 << 16;
    const std::size_t skipped = length_ - held_.size();
    out_.clear();
    for (std::size_t k = 0; k < held_.size(); ++k) {
        out_.push_back(fade_sample(held_[(next_ + k) % held_.size()], skipped + k, length_));
        if (out_.size() == kPiece) {
            sink_(out_);
            out_.clear();
        }
    }
    held_.clear();
    next_ = 0;
    if (!out_.empty()) sink_(out_);
}

}  // namespace host
