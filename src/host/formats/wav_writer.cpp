#include "host/formats/wav_writer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace host {

namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// The extensible form's channel masks: mono is the front centre, stereo front left and right.
constexpr std::uint32_t kFrontCentre = 0x4;
constexpr std::uint32_t kFrontLeftRight = 0x3;
// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00AA00389B71, as it is stored.
constexpr unsigned char kPcmSubformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint16_t kBits = 16;
constexpr std::uint16_t kSampleBytes = 2;
constexpr std::uint32_t kUnknownSize = 0xFFFF'FFFF;

class Header {
public:
    void id(std::string_view four) { bytes_.insert(bytes_.end(), four.begin(), four.end()); }
    void u16(std::uint16_t v) {
        for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void raw(std::span<const unsigned char> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    std::size_t size() const { return bytes_.size(); }
    std::vector<unsigned char> take() { return std::move(bytes_); }

private:
    std::vector<unsigned char> bytes_;
};

// A string of the INFO list: NUL-ended, padded with NULs to an even size.
std::uint32_t info_size(const std::string& text) {
    return static_cast<std::uint32_t>((text.size() + 2) & ~std::size_t{1});
}

}  // namespace

WavWriter::WavWriter(std::function<void(Bytes)> append, std::function<void(Bytes)> put_header,
                     std::string name, int sample_rate, std::optional<std::uint64_t> most_samples,
                     int channels)
    : append_(std::move(append)),
      put_header_(std::move(put_header)),
      name_(std::move(name)),
      sample_rate_(static_cast<std::uint32_t>(sample_rate)),
      channels_(static_cast<std::uint16_t>(channels)),
      large_(most_samples && *most_samples * static_cast<std::uint64_t>(channels) > kPlainSamples),
      limit_(large_ ? UINT64_MAX : kPlainSamples) {}

WavWriter::WavWriter(OutputFile& file, int sample_rate, std::optional<std::uint64_t> most_samples,
                     int channels)
    : WavWriter([&file](Bytes bytes) { file.write(bytes); },
                [&file](Bytes header) {
                    if (file.try_seek(0, SEEK_SET) < 0) throw file.failure();
                    file.write(header);
                },
                file.name(), sample_rate, most_samples, channels) {}

WavWriter::WavWriter(std::vector<unsigned char>& out, int sample_rate,
                     std::optional<std::uint64_t> most_samples, int channels)
    : WavWriter([&out](Bytes bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); },
                [&out](Bytes header) { std::copy(header.begin(), header.end(), out.begin()); },
                "the WAV file", sample_rate, most_samples, channels) {}

void WavWriter::tag(const std::string& title, const std::string& software) {
    title_ = title;
    software_ = software;
}

// The header for what has been written so far; the same size whatever that is.
std::vector<unsigned char> WavWriter::header() const {
    std::uint32_t list_size = 0;
    if (!title_.empty()) list_size += 8 + info_size(title_);
    if (!software_.empty()) list_size += 8 + info_size(software_);
    if (list_size != 0) list_size += 4;  // "INFO"

    const auto block_align = static_cast<std::uint16_t>(kSampleBytes * channels_);
    const std::uint64_t frames = written_ / channels_;
    const std::uint64_t data_bytes = written_ * kSampleBytes;
    const std::size_t fmt_size = large_ ? 40 : 16;
    // RIFF or RF64 and WAVE; JUNK or ds64; fmt; fact or its JUNK; LIST; data.
    const std::size_t header_size = 12 + (large_ ? 32 : 0) + 8 + fmt_size + (large_ ? 12 : 0) +
                                    (list_size != 0 ? 8 + list_size : 0) + 8;
    const std::uint64_t riff_size = header_size + data_bytes - 8;
    // Only the 64-bit form may outgrow 32-bit lengths: the plain one stops at its limit.
    const bool rf64 = large_ && riff_size > 0xFFFF'FFFFull;

    Header h;
    if (!rf64) {
        h.id("RIFF");
        h.u32(static_cast<std::uint32_t>(riff_size));
        h.id("WAVE");
    } else {
        h.id("RF64");
        h.u32(kUnknownSize);
        h.id("WAVE");
    }
    if (large_ && !rf64) {
        // The room the 64-bit sizes would have taken.
        h.id("JUNK");
        h.u32(24);
        h.zeros(24);
    } else if (large_) {
        h.id("ds64");
        h.u32(28);
        h.u64(riff_size);
        h.u64(data_bytes);
        h.u64(frames);
        h.u32(0);  // no table of other chunks' sizes
    }
    h.id("fmt ");
    h.u32(static_cast<std::uint32_t>(fmt_size));
    h.u16(large_ ? kFormatExtensible : kFormatPcm);
    h.u16(channels_);
    h.u32(sample_rate_);
    h.u32(sample_rate_ * block_align);
    h.u16(block_align);
    h.u16(kBits);
    if (large_) {
        h.u16(22);     // the extension's size
        h.u16(kBits);  // valid bits
        h.u32(channels_ == 2 ? kFrontLeftRight : kFrontCentre);
        h.raw(kPcmSubformat);
        if (!rf64) {
            h.id("fact");
            h.u32(4);
            h.u32(static_cast<std::uint32_t>(frames));
        } else {
            // The fact chunk's place, four bytes less, since ds64 took four more than JUNK.
            h.id("JUNK");
            h.u32(0);
        }
    }
    if (list_size != 0) {
        h.id("LIST");
        h.u32(list_size);
        h.id("INFO");
        for (const auto& [id, text] : {std::pair{"INAM", &title_}, std::pair{"ISFT", &software_}}) {
            if (text->empty()) continue;
            h.id(id);
            h.u32(info_size(*text));
            h.raw(std::span(reinterpret_cast<const unsigned char*>(text->data()), text->size()));
            h.zeros(info_size(*text) - text->size());
        }
    }
    h.id("data");
    h.u32(rf64 ? kUnknownSize : static_cast<std::uint32_t>(data_bytes));
    return h.take();
}

// The header's place is taken once the tags are known; its bytes come at the end.
void WavWriter::begin() {
    if (begun_) return;
    begun_ = true;
    append_(header());
}

void WavWriter::write(std::span<const std::int16_t> samples) {
    if (samples.size() > limit_ - written_)
        throw HostError("cannot write " + name_ +
                        ": longer than a WAV file's 32-bit lengths can say");
    begin();
    block_.resize(samples.size() * kSampleBytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto s = static_cast<std::uint16_t>(samples[i]);
        block_[2 * i] = static_cast<unsigned char>(s);
        block_[2 * i + 1] = static_cast<unsigned char>(s >> 8);
    }
    append_(block_);
    written_ += samples.size();
}

void WavWriter::finish() {
    begin();
    put_header_(header());
}

}  // namespace host
