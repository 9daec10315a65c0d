// The VGA: the retrace and frame timing, the start address latch, the planes behind Map
// Mask and Read Map Select, the DAC and the attribute mapping of mode 0Dh.
#include "machine/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc_fixture.h"
#include "platform/platform.h"

namespace machine_test {
namespace {

using VideoAdapter = PcTest;

TEST_F(VideoAdapter, RetraceBitIsSetOnceAFrameForTwoLines) {
    // Sample Input Status 1 for one virtual second and time each run of the bit.
    int retraces = 0;
    bool was = (platform::in8(0x3DA) & 0x08) != 0;
    Cycles began = 0;
    std::vector<Cycles> lengths;
    const Cycles end = pc.now() + kSecond;
    while (pc.now() < end) {
        const bool is = (platform::in8(0x3DA) & 0x08) != 0;
        if (is && !was) {
            ++retraces;
            began = pc.now();
        }
        // A length is kept once its start has been seen; began is still 0 for a retrace that was
        // running when sampling started. Both ends are noticed at a poll, so a length can be off
        // by about the time of a read.
        if (!is && was && began) lengths.push_back(pc.now() - began);
        was = is;
    }
    EXPECT_NEAR(retraces, 70, 1);
    // Two lines of 800 dots at 25.175 MHz are 910 crystal cycles.
    for (Cycles length : lengths) EXPECT_NEAR(static_cast<double>(length), 910.0, 15.0);
}

TEST_F(VideoAdapter, FramesComeAt70Point086PerSecond) {
    platform::bios_set_video_mode(0x0D);
    std::vector<machine::Frame> frames;
    pc.vga().set_frame_listener([&](const machine::Frame& f) { frames.push_back(f); });
    // The target is an absolute clock time, about ten seconds on for a fresh PC. 10 x 70.086 =
    // 700.86 frames, so 700 or 701 are handed over, depending on the phase.
    pc.idle_until(10 * kSecond);
    ASSERT_GE(frames.size(), 700u);
    EXPECT_LE(frames.size(), 701u);
    // From the first retrace to the last, n frames span n - 1 periods, which keeps the partial
    // frames at both ends out of the rate.
    const double seconds =
        machine::cycles_to_seconds(frames.back().retrace_cycle - frames.front().retrace_cycle);
    EXPECT_NEAR(static_cast<double>(frames.size() - 1) / seconds, 70.086, 0.001);
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].number, i);
}

TEST_F(VideoAdapter, StartAddressWrittenMidFrameShowsFromTheNextFrameOn) {
    platform::bios_set_video_mode(0x0D);
    std::vector<std::uint16_t> shown;
    pc.vga().set_frame_listener([&](const machine::Frame& f) { shown.push_back(f.start_address); });
    // Wait for a retrace to begin, then go half a frame on.
    while (platform::in8(0x3DA) & 0x08) {
    }
    // The loop before lets a retrace under way finish, so this one stops at the beginning of the
    // next, a known place in the frame.
    while (!(platform::in8(0x3DA) & 0x08)) {
    }
    const std::size_t at_write = shown.size();
    pc.idle_until(pc.now() + machine::retrace_start(1) / 2);
    // Index 0Ch takes the high byte 1Fh and 0Dh the low byte 68h, giving 1F68h. Near a retrace the
    // address could be latched between the two writes; half a frame away both are in place first.
    platform::out16(0x3D4, 0x1F0C);
    platform::out16(0x3D4, 0x680D);
    pc.idle_until(pc.now() + 3 * machine::retrace_start(1));
    ASSERT_GE(shown.size(), at_write + 3);
    EXPECT_EQ(shown[at_write], 0) << "the frame under way when it was written";
    EXPECT_EQ(shown[at_write + 1], 0x1F68);
    EXPECT_EQ(shown[at_write + 2], 0x1F68);
}

TEST_F(VideoAdapter, VideoMemoryPlanesFollowMapMaskAndReadMapSelect) {
    platform::bios_set_video_mode(0x0D);
    platform::out16(0x3C4, 0x0502);  // planes 0 and 2
    // The low byte goes first: 11h to FFFEh, 22h to FFFFh, then 33h to 0000h and 44h to 0001h.
    // Mask 5 is binary 0101, so planes 0 and 2 take the same four bytes.
    platform::video_write32(0xFFFE, 0x44332211);
    EXPECT_EQ(pc.vga().plane(0)[0xFFFE], 0x11);
    EXPECT_EQ(pc.vga().plane(0)[0xFFFF], 0x22);
    EXPECT_EQ(pc.vga().plane(0)[0x0000], 0x33) << "offsets wrap within the segment";
    EXPECT_EQ(pc.vga().plane(2)[0x0001], 0x44);
    EXPECT_EQ(pc.vga().plane(1)[0xFFFE], 0x00);
    platform::out16(0x3CE, 0x0204);
    EXPECT_EQ(platform::video_read16(0xFFFE), 0x2211);
    platform::out16(0x3CE, 0x0104);
    EXPECT_EQ(platform::video_read8(0xFFFE), 0x00);
}

TEST_F(VideoAdapter, SetModeClearsThePlanesAndTheStartAddress) {
    // All four planes must be open here, or the check for zero after the mode set would pass on a
    // plane that never held the byte.
    platform::out16(0x3C4, 0x0F02);
    platform::video_write8(1234, 0xAA);
    platform::out16(0x3D4, 0x120C);
    platform::bios_set_video_mode(0x0D);
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(pc.vga().plane(k)[1234], 0) << k;
    EXPECT_EQ(pc.vga().start_address(), 0);
}

TEST_F(VideoAdapter, DacIndexAdvancesAfterBlue) {
    platform::out8(0x3C8, 5);
    for (std::uint8_t v : std::to_array<std::uint8_t>({1, 2, 3, 4, 5, 6})) platform::out8(0x3C9, v);
    EXPECT_EQ(pc.vga().dac(5), (machine::Rgb6{1, 2, 3}));
    EXPECT_EQ(pc.vga().dac(6), (machine::Rgb6{4, 5, 6}));
}

TEST_F(VideoAdapter, FrameShowsAttributeValuesThroughTheMode0DhMapping) {
    platform::bios_set_video_mode(0x0D);
    platform::out8(0x3C8, 16);
    for (std::uint8_t v : std::to_array<std::uint8_t>({40, 0, 30})) platform::out8(0x3C9, v);
    platform::out16(0x3C4, 0x0902);  // planes 0 and 3: value 9
    platform::video_write8(0, 0x80);
    machine::Frame frame{};
    // In the snapshot, pixels holds the value formed by the four planes, and colours is looked up
    // by that value, not by DAC index.
    pc.vga().snapshot(frame);
    EXPECT_EQ(frame.pixels[0], 9);
    EXPECT_EQ(frame.pixels[1], 0);
    EXPECT_EQ(frame.colours[8], (machine::Rgb6{40, 0, 30})) << "value 8 shows DAC entry 16";
}

TEST_F(VideoAdapter, FrameWrapsAtTheEndOfThePlanes) {
    platform::bios_set_video_mode(0x0D);
    platform::out16(0x3D4, 0xFF0C);  // start address FF00h, shown from the next retrace
    platform::out16(0x3D4, 0x000D);
    pc.idle_until(pc.now() + machine::retrace_start(1));
    ASSERT_EQ(pc.vga().displayed_start(), 0xFF00);
    platform::out16(0x3C4, 0x0102);        // plane 0: value 1
    // FF00h + 255 = FFFFh, and one more wraps to 0000h. Bit 0 is a byte's right-hand pixel and bit
    // 7 its left-hand one, so the two lit pixels, 2047 and 2048, are neighbours across the wrap.
    platform::video_write8(0xFFFF, 0x01);  // the picture's byte 255: its last pixel
    platform::video_write8(0x0000, 0x80);  // byte 256, after the wrap: its first
    machine::Frame frame{};
    pc.vga().snapshot(frame);
    EXPECT_EQ(frame.pixels[255 * 8 + 6], 0);
    EXPECT_EQ(frame.pixels[255 * 8 + 7], 1);
    EXPECT_EQ(frame.pixels[256 * 8], 1);
    EXPECT_EQ(frame.pixels[256 * 8 + 1], 0);
}

}  // namespace
}  // namespace machine_test
