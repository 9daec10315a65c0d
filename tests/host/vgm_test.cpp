// The VGM log: header fields, the waits between writes, and a recorded run's length.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/formats/vgm_writer.h"
#include "scratch_dir.h"

namespace {

using machine::ChipWrite;
using machine::Cycles;

std::uint32_t u32(const std::vector<unsigned char>& v, std::size_t at) {
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | std::uint32_t{v[at + 3]} << 24;
}

struct Command {
    unsigned char op;
    std::uint64_t wait;  // samples, for the wait commands
    std::uint8_t reg, value;
};

// The data from the header's data offset to the end command, as waits and writes.
std::vector<Command> commands(const std::vector<unsigned char>& v) {
    std::vector<Command> out;
    std::size_t at = 0x34 + u32(v, 0x34);
    for (;;) {
        const unsigned char op = v.at(at);
        if (op == 0x66) return out;
        if (op == 0x5A) {
            out.push_back({op, 0, v.at(at + 1), v.at(at + 2)});
            at += 3;
        } else if (op == 0x61) {
            out.push_back(
                {op, std::uint64_t{v.at(at + 1)} | std::uint64_t{v.at(at + 2)} << 8, 0, 0});
            at += 3;
        } else if (op == 0x62 || op == 0x63) {
            out.push_back({op, op == 0x62 ? 735u : 882u, 0, 0});
            at += 1;
        } else if (op >= 0x70 && op <= 0x7F) {
            out.push_back({op, op - 0x70u + 1, 0, 0});
            at += 1;
        } else {
            ADD_FAILURE() << "unexpected command " << int{op};
            return out;
        }
    }
}

std::uint64_t total_wait(const std::vector<Command>& cs) {
    std::uint64_t sum = 0;
    for (const Command& c : cs) sum += c.wait;
    return sum;
}

TEST(Vgm, HeaderNamesAYm3812AndPointsPastItself) {
    const std::vector<ChipWrite> writes{{1000, 0x20, 0x01}};
    const Cycles end = 14'318'182;  // the first crystal cycle after one second
    const auto v = host::encode_vgm(writes, end, u"retrace");
    EXPECT_EQ(std::string(v.begin(), v.begin() + 4), "Vgm ");
    EXPECT_EQ(u32(v, 0x04), v.size() - 4);
    EXPECT_EQ(u32(v, 0x08), 0x151u);
    EXPECT_EQ(u32(v, 0x50), 3'579'545u);
    EXPECT_GE(0x34 + u32(v, 0x34), 0x80u);
    EXPECT_EQ(u32(v, 0x18), 44'100u);  // one second
    // The GD3 tag, with the title as its first string.
    const std::size_t gd3 = 0x14 + u32(v, 0x14);
    EXPECT_EQ(
        std::string(v.begin() + static_cast<long>(gd3), v.begin() + static_cast<long>(gd3) + 4),
        "Gd3 ");
    EXPECT_EQ(u32(v, gd3 + 4), 0x100u);
    EXPECT_EQ(gd3 + 12 + u32(v, gd3 + 8), v.size());
    const unsigned char title[] = {'r', 0, 'e', 0, 't', 0, 'r', 0, 'a', 0, 'c', 0, 'e', 0, 0, 0};
    EXPECT_TRUE(
        std::equal(std::begin(title), std::end(title), v.begin() + static_cast<long>(gd3) + 12));
}

TEST(Vgm, WritesKeepTheirOrderAndValues) {
    const std::vector<ChipWrite> writes{{500, 0xA0, 0x41}, {500, 0xB0, 0x32}, {90'000, 0xBD, 0xC0}};
    const auto cs = commands(host::encode_vgm(writes, 100'000, u""));
    std::vector<std::pair<int, int>> seen;
    for (const Command& c : cs)
        if (c.op == 0x5A) seen.emplace_back(c.reg, c.value);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0xA0, 0x41}, {0xB0, 0x32}, {0xBD, 0xC0}}));
}

// A write every 100 cycles is 0.308 of a VGM sample apart: rounding each wait would give
// 0 every time, or 1 every time; carrying the remainder gives the clock's own count.
TEST(Vgm, WaitsCarryTheirRemainderInsteadOfRoundingEach) {
    std::vector<ChipWrite> writes;
    for (Cycles c = 100; c <= 1'000'000; c += 100) writes.push_back({c, 0x20, 0});
    const auto v = host::encode_vgm(writes, 1'000'000, u"");
    const auto cs = commands(v);
    EXPECT_EQ(total_wait(cs), 1'000'000u * 77 / 25'000);
    EXPECT_EQ(u32(v, 0x18), 1'000'000u * 77 / 25'000);
    // The samples waited before each write are those of its own clock time.
    std::uint64_t position = 0;
    std::size_t k = 0;
    for (const Command& c : cs) {
        if (c.op != 0x5A) {
            position += c.wait;
            continue;
        }
        ASSERT_EQ(position, host::vgm_samples_at(writes[k].cycle)) << "write " << k;
        ++k;
    }
}

TEST(Vgm, LongAndShortWaitsUseTheirCommands) {
    struct Case {
        std::uint64_t samples;
        std::vector<unsigned char> ops;
    };
    const Case cases[] = {
        {1, {0x70}},
        {16, {0x7F}},
        {17, {0x61}},
        {735, {0x62}},
        {882, {0x63}},
        {65'535, {0x61}},
        {65'536, {0x61, 0x70}},
        {200'000, {0x61, 0x61, 0x61, 0x61}},
    };
    for (const Case& c : cases) {
        // A sample count back to the clock: the first cycle at which it is reached.
        const Cycles end = (c.samples * 25'000 + 76) / 77;
        ASSERT_EQ(host::vgm_samples_at(end), c.samples);
        const auto cs = commands(host::encode_vgm({}, end, u""));
        std::vector<unsigned char> ops;
        for (const Command& cmd : cs) ops.push_back(cmd.op);
        EXPECT_EQ(ops, c.ops) << c.samples << " samples";
        EXPECT_EQ(total_wait(cs), c.samples);
    }
}

// A player goes on from the loop point when it reaches the end: a command boundary at the
// loop's own sample, the wait that spans it split in two, the samples from there to the
// end in the header.
TEST(Vgm, ALoopPointSplitsTheWaitAtItsSample) {
    const std::vector<ChipWrite> writes{
        {1'000, 0x20, 1}, {1'000'000, 0x20, 2}, {2'000'000, 0x20, 3}};
    const Cycles end = 3'000'000;
    struct Case {
        Cycles loop;
        std::size_t writes_before;
    };
    for (const Case c : {Case{500'000, 1}, Case{1'000'000, 1}, Case{1'000'001, 2},
                         Case{2'500'000, 3}, Case{end, 3}}) {
        const auto v = host::encode_vgm(writes, end, u"", c.loop);
        ASSERT_NE(u32(v, 0x1C), 0u) << c.loop;
        const std::size_t loop = 0x1C + u32(v, 0x1C);
        std::size_t at = 0x34 + u32(v, 0x34), before = 0;
        std::uint64_t position = 0, at_loop = 0;
        std::vector<std::uint64_t> write_positions;
        bool loop_reached = false;
        while (v.at(at) != 0x66) {
            if (at == loop) {
                loop_reached = true;
                at_loop = position;
                before = write_positions.size();
            }
            const unsigned char op = v[at];
            if (op == 0x5A) write_positions.push_back(position);
            if (op == 0x61) position += v[at + 1] | v[at + 2] << 8;
            if (op >= 0x70 && op <= 0x7F) position += op - 0x70u + 1;
            if (op == 0x62 || op == 0x63) position += op == 0x62 ? 735 : 882;
            at += (op == 0x5A || op == 0x61) ? 3 : 1;
        }
        if (at == loop) {  // a loop at the very end stands before the end command
            loop_reached = true;
            at_loop = position;
            before = write_positions.size();
        }
        ASSERT_TRUE(loop_reached) << c.loop;
        EXPECT_EQ(at_loop, host::vgm_samples_at(c.loop)) << c.loop;
        EXPECT_EQ(before, c.writes_before) << c.loop;
        EXPECT_EQ(u32(v, 0x20), host::vgm_samples_at(end) - at_loop) << c.loop;
        // The split leaves every write at its own time and the log as long.
        EXPECT_EQ(write_positions, (std::vector<std::uint64_t>{host::vgm_samples_at(1'000),
                                                               host::vgm_samples_at(1'000'000),
                                                               host::vgm_samples_at(2'000'000)}));
        EXPECT_EQ(position, host::vgm_samples_at(end));
    }
    const auto plain = host::encode_vgm(writes, end, u"");
    EXPECT_EQ(u32(plain, 0x1C), 0u);
    EXPECT_EQ(u32(plain, 0x20), 0u);
}

// A log too long to be held in one piece goes to the file as it is made, its header put in
// place at the end: the file holds the bytes of the log made in memory, and its loop point,
// far past the first piece, still stands where its sample begins.
using VgmFile = ScratchDirTest;

TEST_F(VgmFile, ALongLogStreamedToAFileIsTheLogMadeWhole) {
    std::vector<ChipWrite> writes;
    for (Cycles c = 1'000; writes.size() < 100'000; c += 700 + 97 * (writes.size() % 13))
        writes.push_back({c, static_cast<std::uint8_t>(writes.size()), 0x5A});
    const Cycles loop = writes[70'000].cycle - 50;
    const Cycles end = writes.back().cycle + 10'000;
    const auto whole = host::encode_vgm(writes, end, u"long", loop);
    ASSERT_GT(whole.size(), 4 * 64 * 1024u);

    host::OutputFile file(dir / "long.vgm");
    host::VgmWriter log(file, u"long");
    log.loop_from(loop);
    for (const ChipWrite& w : writes) log.write(w);
    log.finish(end);
    file.commit();
    std::ifstream in(dir / "long.vgm", std::ios::binary);
    const std::vector<unsigned char> streamed{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(streamed == whole) << streamed.size() << " bytes, not " << whole.size();

    // Up to the loop offset the commands wait the loop's own samples, and the next write
    // is the first at or after it.
    const std::size_t loop_at = 0x1C + u32(whole, 0x1C);
    std::uint64_t position = 0;
    std::size_t at = 0x80, writes_before = 0;
    for (; at < loop_at; at += (whole[at] == 0x5A || whole[at] == 0x61) ? 3 : 1) {
        const unsigned char op = whole[at];
        if (op == 0x5A) ++writes_before;
        if (op == 0x61) position += whole[at + 1] | whole[at + 2] << 8;
        if (op >= 0x70 && op <= 0x7F) position += op - 0x70u + 1;
        if (op == 0x62 || op == 0x63) position += op == 0x62 ? 735 : 882;
    }
    EXPECT_EQ(at, loop_at) << "the loop offset falls inside a command";
    EXPECT_EQ(position, host::vgm_samples_at(loop));
    EXPECT_EQ(writes_before, 70'000u);
}

}  // namespace
