// Writes a busy, song-like VGM log for timing vgm2wav: every channel in use plays notes
// of its own rhythm with instruments that use strong feedback, key-offs and re-triggers,
// and a frequency update on each 70 Hz tick, as a tracker player makes them.
//   busy_song OUT.vgm [CHANNELS=9] [SECONDS=120]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kLogRate = 44'100;
constexpr int kTicksPerSecond = 70;
constexpr std::uint8_t kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
// F-numbers of one octave at block 4 (C to B).
constexpr std::uint16_t kScale[12] = {345, 365, 387, 410, 435, 460, 488, 517, 547, 580, 615, 651};

struct Instrument {
    std::uint8_t mod20, mod40, mod60, mod80, modE0, car20, car40, car60, car80, carE0, c0;
};
// Four of the five use feedback 6 or 7, as the demo's do.
constexpr Instrument kInstruments[5] = {
    {0x21, 0x1A, 0xF4, 0x26, 0, 0x21, 0x00, 0xF2, 0x45, 0, 0x0E},
    {0x61, 0x12, 0xC3, 0x35, 1, 0x21, 0x04, 0xA4, 0x56, 0, 0x0C},
    {0x01, 0x22, 0xF8, 0x17, 2, 0x01, 0x02, 0xF6, 0x27, 0, 0x0D},
    {0xA1, 0x16, 0x86, 0x24, 0, 0x61, 0x06, 0x75, 0x35, 1, 0x0F},
    {0x31, 0x28, 0xF2, 0x44, 0, 0x31, 0x08, 0xF3, 0x64, 2, 0x02},
};

class Log {
public:
    void write(std::uint8_t reg, std::uint8_t value) {
        bytes_.insert(bytes_.end(), {0x5A, reg, value});
    }
    void wait(int samples) {
        for (; samples > 0; samples -= 65535) {
            const int n = samples > 65535 ? 65535 : samples;
            bytes_.insert(bytes_.end(),
                          {0x61, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
            total_ += static_cast<std::uint32_t>(n);
        }
    }
    bool save(const char* path) {
        bytes_.push_back(0x66);
        std::vector<std::uint8_t> header(0x60, 0);
        const auto put32 = [&header](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                header[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        header[0] = 'V', header[1] = 'g', header[2] = 'm', header[3] = ' ';
        put32(0x04, static_cast<std::uint32_t>(header.size() + bytes_.size() - 4));
        put32(0x08, 0x151);
        put32(0x18, total_);
        put32(0x34, 0x60 - 0x34);
        put32(0x50, 3'579'545);
        std::FILE* f = std::fopen(path, "wb");
        if (!f) return false;
        const bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
                        std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
        return std::fclose(f) == 0 && ok;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t total_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: busy_song OUT.vgm [CHANNELS=9] [SECONDS=120]\n");
        return 2;
    }
    const int channels = argc > 2 ? std::atoi(argv[2]) : 9;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 120;
    if (channels < 1 || channels > 9 || seconds < 1) return 2;

    Log log;
    log.write(0x01, 0x20);
    log.write(0xBD, 0xC0);
    std::uint32_t seed = 12345;
    const auto random = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
    };
    std::uint16_t freq[9] = {};
    int next_note[9] = {};
    for (int tick = 0; tick < seconds * kTicksPerSecond; ++tick) {
        int spent = 0;  // log samples waited inside this tick
        for (int c = 0; c < channels; ++c) {
            const auto ch = static_cast<std::uint8_t>(c);
            if (tick >= next_note[c]) {
                // A new note: key off, the instrument's eleven registers, the note keyed on,
                // each write a log sample after the last as a waiting player spaces them
                // (a key-off and key-on in the same sample would not re-trigger).
                log.write(static_cast<std::uint8_t>(0xB0 + ch),
                          static_cast<std::uint8_t>((freq[c] >> 8) & 0x1F));
                log.wait(1);
                ++spent;
                const Instrument& in = kInstruments[(c + tick / 560) % 5];
                const std::uint8_t m = kModulator[c];
                const auto reg = [m](int base, int op) {
                    return static_cast<std::uint8_t>(base + m + op);
                };
                log.write(reg(0x20, 0), in.mod20), log.write(reg(0x40, 0), in.mod40);
                log.write(reg(0x60, 0), in.mod60), log.write(reg(0x80, 0), in.mod80);
                log.write(reg(0xE0, 0), in.modE0), log.write(reg(0x20, 3), in.car20);
                log.write(reg(0x40, 3), in.car40), log.write(reg(0x60, 3), in.car60);
                log.write(reg(0x80, 3), in.car80), log.write(reg(0xE0, 3), in.carE0);
                log.write(static_cast<std::uint8_t>(0xC0 + ch), in.c0);
                const int block = 2 + (c % 4) + random(2);
                freq[c] = static_cast<std::uint16_t>(kScale[random(12)] | block << 10 | 0x2000);
                log.write(static_cast<std::uint8_t>(0xA0 + ch), static_cast<std::uint8_t>(freq[c]));
                log.write(static_cast<std::uint8_t>(0xB0 + ch),
                          static_cast<std::uint8_t>(freq[c] >> 8));
                next_note[c] = tick + 4 + 2 * random(6);
            } else {
                // A slide of one step a tick, written as the player writes it.
                freq[c] = static_cast<std::uint16_t>(freq[c] + ((tick & 8) ? 1 : -1));
                log.write(static_cast<std::uint8_t>(0xA0 + ch), static_cast<std::uint8_t>(freq[c]));
                log.write(static_cast<std::uint8_t>(0xB0 + ch),
                          static_cast<std::uint8_t>(freq[c] >> 8));
            }
        }
        log.wait((tick + 1) * kLogRate / kTicksPerSecond - tick * kLogRate / kTicksPerSecond -
                 spent);
    }
    if (!log.save(argv[1])) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
