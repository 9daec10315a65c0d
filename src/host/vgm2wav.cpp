#include "host/vgm2wav.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/output_file.h"
#include "host/progress.h"
#include "host/resampler.h"
#include "host/wav_writer.h"
#include "machine/clock.h"
#include "machine/opl2/synth.h"

namespace host {

namespace {

constexpr std::uint64_t kLogRate = 44'100;
constexpr std::uint64_t kChipRate = machine::kSampleRate;
constexpr std::size_t kHeaderSize = 0x40;

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Operand bytes after the command byte, for the commands that are skipped. Ranges the
// format reserves carry their size in the command byte's range.
std::size_t operand_length(std::uint8_t command) {
    if (command >= 0x30 && command <= 0x3F) return 1;
    if (command >= 0x40 && command <= 0x4E) return 2;
    if (command == 0x4F || command == 0x50) return 1;
    if (command >= 0x51 && command <= 0x5F) return 2;
    if (command >= 0x80 && command <= 0x8F) return 0;
    if (command == 0x90 || command == 0x91 || command == 0x95) return 4;
    if (command == 0x92) return 5;
    if (command == 0x93) return 10;
    if (command == 0x94) return 1;
    if (command >= 0xA0 && command <= 0xBF) return 2;
    if (command >= 0xC0 && command <= 0xDF) return 3;
    if (command >= 0xE0) return 4;
    throw UsageError("unknown VGM command " + hex(command));
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> file) : file_(file) {}
    bool has(std::size_t at, std::size_t count) const {
        return at <= file_.size() && count <= file_.size() - at;
    }
    std::uint32_t u32(std::size_t at) const {
        need(at, 4);
        return static_cast<std::uint32_t>(file_[at] | file_[at + 1] << 8 | file_[at + 2] << 16) |
               static_cast<std::uint32_t>(file_[at + 3]) << 24;
    }
    std::uint16_t u16(std::size_t at) const {
        need(at, 2);
        return static_cast<std::uint16_t>(file_[at] | file_[at + 1] << 8);
    }
    std::uint8_t u8(std::size_t at) const {
        need(at, 1);
        return file_[at];
    }
    void need(std::size_t at, std::size_t count) const {
        if (!has(at, count)) throw UsageError("the VGM file is cut short");
    }

private:
    std::span<const std::uint8_t> file_;
};

std::size_t data_start(const Reader& vgm, std::size_t size) {
    if (!vgm.has(0, kHeaderSize) || vgm.u32(0) != 0x206D6756)  // "Vgm "
        throw UsageError("not a VGM file (no \"Vgm \" header)");
    const std::uint32_t version = vgm.u32(0x08);
    const std::uint32_t offset = vgm.u32(0x34);
    // Before version 1.50 the field did not exist and the data follows the header.
    if (version < 0x150 || offset == 0) return kHeaderSize;
    const std::uint64_t start = 0x34 + static_cast<std::uint64_t>(offset);
    if (start < kHeaderSize || start >= size)
        throw UsageError("bad VGM data offset " + hex(offset) + " (the file has " +
                         std::to_string(size) + " bytes)");
    return static_cast<std::size_t>(start);
}

}  // namespace

void render_vgm(std::span<const std::uint8_t> file,
                const std::function<void(std::span<const std::int16_t>)>& sink) {
    const Reader vgm(file);
    std::size_t at = data_start(vgm, file.size());

    machine::opl2::Synth synth;
    std::array<std::int16_t, 4096> buffer{};
    std::uint64_t log_time = 0;  // in log samples
    std::uint64_t rendered = 0;  // in chip samples
    const auto render_until = [&](std::uint64_t time) {
        const std::uint64_t target = time * kChipRate / kLogRate;
        while (rendered < target) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(target - rendered, buffer.size()));
            synth.generate(std::span(buffer.data(), n));
            sink(std::span<const std::int16_t>(buffer.data(), n));
            rendered += n;
        }
    };

    for (;;) {
        const std::uint8_t command = vgm.u8(at);
        if (command == 0x66) break;
        if (command == 0x5A) {
            const std::uint8_t reg = vgm.u8(at + 1);
            const std::uint8_t value = vgm.u8(at + 2);
            render_until(log_time);
            synth.write_before_next_sample(reg, value);
            at += 3;
        } else if (command == 0x61) {
            log_time += vgm.u16(at + 1);
            at += 3;
        } else if (command == 0x62) {
            log_time += 735;
            ++at;
        } else if (command == 0x63) {
            log_time += 882;
            ++at;
        } else if (command >= 0x70 && command <= 0x7F) {
            log_time += static_cast<std::uint64_t>(command & 0x0F) + 1;
            ++at;
        } else if (command == 0x67) {
            // A data block: 0x67 0x66 type, then its 32-bit size and the data.
            const std::uint32_t size = vgm.u32(at + 3);
            vgm.need(at + 7, size);
            at += 7 + static_cast<std::size_t>(size);
        } else if (command == 0x68) {
            at += 12;  // PCM RAM write: fixed length
        } else {
            const std::size_t length = operand_length(command);
            vgm.need(at + 1, length);
            at += 1 + length;
        }
    }
    render_until(log_time);
}

void vgm2wav(const std::filesystem::path& in, const std::filesystem::path& out, int rate,
             bool progress) {
    check_rate_option(rate);
    std::ifstream stream(in, std::ios::binary);
    if (!stream) throw UsageError("cannot read " + in.string() + ": " + std::strerror(errno));
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(stream),
                                         std::istreambuf_iterator<char>()};
    if (stream.bad()) throw HostError("cannot read " + in.string());

    // Everything is checked while rendering, before the output is committed.
    OutputFile output(out);
    WavWriter wav(output, rate);
    Resampler resampler(static_cast<int>(kChipRate), rate,
                        [&wav](std::span<const std::int16_t> samples) { wav.write(samples); });
    // The header's count of samples says how long the log plays, if it is right.
    const Reader vgm(file);
    const double length = vgm.has(0x18, 4) ? vgm.u32(0x18) / static_cast<double>(kLogRate) : 0.0;
    Progress shown(progress ? stderr : nullptr, "rendering", length);
    std::uint64_t rendered = 0;
    render_vgm(file, [&](std::span<const std::int16_t> samples) {
        resampler.write(samples);
        rendered += samples.size();
        shown.at(static_cast<double>(rendered) / kChipRate);
    });
    resampler.finish();
    wav.finish();
    output.commit();
}

}  // namespace host
