#include "host/formats/vgm_writer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "host/formats/vgm_format.h"

namespace host {

namespace {

// The commands go to the file in pieces of about this size.
constexpr std::size_t kFlushAt = 64 * 1024;

void put32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void append32(std::vector<unsigned char>& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, value);
}

void append_wait(std::vector<unsigned char>& out, std::uint64_t samples) {
    while (samples > 0) {
        if (samples <= 16) {
            out.push_back(static_cast<unsigned char>(vgm::kWaitShort + samples - 1));
            return;
        }
        if (samples == 735 || samples == 882) {
            out.push_back(samples == 735 ? vgm::kWait735 : vgm::kWait882);
            return;
        }
        const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(samples, 0xFFFF));
        out.push_back(vgm::kWaitN);
        out.push_back(static_cast<unsigned char>(n));
        out.push_back(static_cast<unsigned char>(n >> 8));
        samples -= n;
    }
}

// GD3 1.00: eleven NUL-terminated UTF-16LE strings: track, game, system and author, each
// in English and Japanese, then date, the converter and notes. The date is retrace's own
// release, the same in every file, so that the same arguments give the same bytes.
void append_gd3(std::vector<unsigned char>& out, std::u16string_view title) {
    // clang-format off
    const std::u16string_view fields[11] = {
        title,          u"",  // track
        u"",            u"",  // game
        u"PC / YM3812", u"",  // system
        u"retrace",     u"",  // author
        u"2026", u"retrace-tool record", u"",  // date, converter, notes
    };
    // clang-format on
    std::vector<unsigned char> text;
    for (std::u16string_view field : fields) {
        for (char16_t c : field) {
            text.push_back(static_cast<unsigned char>(c));
            text.push_back(static_cast<unsigned char>(c >> 8));
        }
        text.push_back(0);
        text.push_back(0);
    }
    for (char c : std::string_view("Gd3 ")) out.push_back(static_cast<unsigned char>(c));
    append32(out, 0x100);
    append32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<unsigned char> header_start() {
    std::vector<unsigned char> header(vgm::kHeaderSize151, 0);
    put32(header, 0, vgm::kMagic);
    put32(header, vgm::kVersionField, vgm::kYm3812ClockVersion);
    put32(header, vgm::kDataOffsetField,
          static_cast<std::uint32_t>(vgm::kHeaderSize151 - vgm::kDataOffsetField));
    put32(header, vgm::kYm3812ClockField, vgm::kYm3812ClockHz);
    return header;
}

}  // namespace

VgmWriter::VgmWriter(std::function<void(Bytes)> append, std::function<void(Bytes)> put_header,
                     std::u16string title)
    : append_(std::move(append)), put_header_(std::move(put_header)), title_(std::move(title)) {
    // The header's place, filled in once the log is complete.
    pending_ = header_start();
    pending_.reserve(kFlushAt + 64);
}

VgmWriter::VgmWriter(OutputFile& file, std::u16string title)
    : VgmWriter([&file](Bytes bytes) { file.write(bytes); },
                [&file](Bytes header) {
                    if (file.try_seek(0, SEEK_SET) < 0) throw file.failure();
                    file.write(header);
                },
                std::move(title)) {}

VgmWriter::VgmWriter(std::vector<unsigned char>& out, std::u16string title)
    : VgmWriter([&out](Bytes bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); },
                [&out](Bytes header) { std::copy(header.begin(), header.end(), out.begin()); },
                std::move(title)) {}

void VgmWriter::flush() {
    append_(pending_);
    flushed_ += pending_.size();
    pending_.clear();
}

void VgmWriter::wait_until(std::uint64_t samples) {
    append_wait(pending_, samples - position_);
    position_ = samples;
}

// The loop point falls between two commands, the wait that spans it split in two.
void VgmWriter::place_loop(std::uint64_t until) {
    if (!loop_start_ || loop_offset_ != 0) return;
    const std::uint64_t loop_at = vgm_samples_at(*loop_start_);
    if (loop_at > until) return;
    wait_until(loop_at);
    loop_offset_ = offset();
}

void VgmWriter::loop_from(machine::Cycles at) { loop_start_ = at; }

void VgmWriter::write(const machine::ChipWrite& write) {
    const std::uint64_t at = vgm_samples_at(write.cycle);
    if (loop_start_ && write.cycle >= *loop_start_) place_loop(at);
    wait_until(at);
    pending_.push_back(vgm::kWriteYm3812);
    pending_.push_back(write.reg);
    pending_.push_back(write.value);
    if (pending_.size() >= kFlushAt) flush();
}

void VgmWriter::finish(machine::Cycles end) {
    const std::uint64_t total = vgm_samples_at(end);
    place_loop(total);
    wait_until(total);
    pending_.push_back(vgm::kEnd);
    const std::uint64_t gd3_at = offset();
    append_gd3(pending_, title_);
    const std::uint64_t size = offset();
    flush();

    std::vector<unsigned char> header = header_start();
    if (loop_offset_ != 0) {
        put32(header, vgm::kLoopOffsetField,
              static_cast<std::uint32_t>(loop_offset_ - vgm::kLoopOffsetField));
        put32(header, vgm::kLoopSamplesField,
              static_cast<std::uint32_t>(total - vgm_samples_at(*loop_start_)));
    }
    put32(header, vgm::kEofOffsetField, static_cast<std::uint32_t>(size - vgm::kEofOffsetField));
    put32(header, vgm::kGd3OffsetField, static_cast<std::uint32_t>(gd3_at - vgm::kGd3OffsetField));
    put32(header, vgm::kTotalSamplesField, static_cast<std::uint32_t>(total));
    put_header_(header);
}

std::vector<unsigned char> encode_vgm(std::span<const machine::ChipWrite> writes,
                                      machine::Cycles end, std::u16string_view title,
                                      std::optional<machine::Cycles> loop_start) {
    std::vector<unsigned char> out;
    VgmWriter log(out, std::u16string(title));
    if (loop_start) log.loop_from(*loop_start);
    for (const machine::ChipWrite& write : writes) log.write(write);
    log.finish(end);
    return out;
}

}  // namespace host
