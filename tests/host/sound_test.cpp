// The stages the chip's samples pass through on their way into a file: the resampler and
// the fade at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "host/formats/fade_out.h"
#include "host/formats/resampler.h"
#include "host/io/errors.h"

namespace {

std::vector<std::int16_t> tone(double hz, int rate, std::size_t count, double amplitude) {
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
    return out;
}

// Fed in blocks of an awkward size, as the recorder feeds it a frame's worth at a time.
std::vector<std::int16_t> resample(const std::vector<std::int16_t>& in, int from, int to) {
    std::vector<std::int16_t> out;
    host::Resampler resampler(from, to, [&out](std::span<const std::int16_t> s) {
        out.insert(out.end(), s.begin(), s.end());
    });
    for (std::size_t at = 0; at < in.size(); at += 709)
        resampler.write(std::span(in).subspan(at, std::min<std::size_t>(709, in.size() - at)));
    resampler.finish();
    return out;
}

// A tone comes out as the same tone at the new rate: the same length, in time with the
// input from the first sample (the filter's delay taken out), and within the rounding of
// 16 bits of the ideal.
TEST(Resampler, ATuneComesOutTheSameToneAtTheNewRate) {
    constexpr int kChip = 49'716;
    constexpr double kAmplitude = 20'000;
    for (const int rate : {44'100, 48'000, 22'050, 96'000}) {
        // Tones well inside the lower rate's passband, which is flat to 0.01 dB (2 of
        // these 16-bit steps) only up to 91% of its Nyquist frequency.
        for (const double hz : {440.0, 5'000.0}) {
            const auto in = tone(hz, kChip, kChip, kAmplitude);  // one second
            const auto out = resample(in, kChip, rate);
            ASSERT_EQ(out.size(), static_cast<std::size_t>(rate)) << rate << " Hz";
            const auto ideal = tone(hz, rate, out.size(), kAmplitude);
            // The filter's ringing at the two ends, where the tone starts and stops
            // abruptly, is the filter's right answer, not an error.
            const std::size_t edge = static_cast<std::size_t>(rate) / 50;
            int worst = 0;
            for (std::size_t i = edge; i < out.size() - edge; ++i)
                worst = std::max(worst, std::abs(out[i] - ideal[i]));
            EXPECT_LE(worst, 1) << hz << " Hz at " << rate << " Hz";
        }
    }
}

TEST(Resampler, EqualRatesPassTheSamplesUntouched) {
    const auto in = tone(1'000, 49'716, 10'000, 32'767);
    EXPECT_EQ(resample(in, 49'716, 49'716), in);
}

// The ringing past full scale that the filter makes after each step of a full-scale
// square wave is clipped, not wrapped round to the other sign.
TEST(Resampler, OvershootIsClippedNotWrapped) {
    std::vector<std::int16_t> square(49'716);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 200) % 2 ? INT16_MIN : INT16_MAX;
    const auto out = resample(square, 49'716, 48'000);
    ASSERT_EQ(*std::max_element(out.begin(), out.end()), INT16_MAX);
    ASSERT_EQ(*std::min_element(out.begin(), out.end()), INT16_MIN);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Where the input was, in its own samples, and so how far from its last step.
        const std::size_t at = i * 49'716 / 48'000;
        if (at % 200 > 2 && at % 200 < 198) {
            ASSERT_EQ(out[i] > 0, (at / 200) % 2 == 0) << i;
        }
    }
}

TEST(Resampler, RatesOutsideTheRangeAreBadUsage) {
    for (const int rate : {7'999, 192'001, 0, -44'100})
        EXPECT_THROW(host::check_rate_option(rate), host::UsageError) << rate;
    for (const int rate : {8'000, 44'100, 192'000}) EXPECT_NO_THROW(host::check_rate_option(rate));
}

std::vector<std::int16_t> fade(const std::vector<std::int16_t>& in, std::size_t length,
                               std::size_t block) {
    std::vector<std::int16_t> out;
    host::FadeOut f(length, [&out](std::span<const std::int16_t> s) {
        out.insert(out.end(), s.begin(), s.end());
    });
    for (std::size_t at = 0; at < in.size(); at += block)
        f.write(std::span(in).subspan(at, std::min(block, in.size() - at)));
    f.finish();
    return out;
}

// Whatever the blocks, the sound keeps its length and every sample before the fade; the
// fade's samples fall in a straight line to silence at the last, a long fade too (passed on
// in pieces).
TEST(FadeOut, TheLastSamplesFallInAStraightLineToSilence) {
    const std::vector<std::int16_t> in(200'000, 10'000);
    struct Case {
        std::size_t length, block;
    };
    for (const Case c : {Case{100, 1}, Case{100, 7}, Case{100, 1'000}, Case{1, 64}, Case{0, 64},
                         Case{150'000, 4'096}}) {
        const auto out = fade(in, c.length, c.block);
        ASSERT_EQ(out.size(), in.size()) << c.length << "/" << c.block;
        const std::size_t start = in.size() - c.length;
        for (std::size_t i = 0; i < start; ++i) ASSERT_EQ(out[i], 10'000) << i;
        for (std::size_t i = start; i < in.size(); ++i) {
            const double expected =
                10'000.0 * static_cast<double>(in.size() - 1 - i) / static_cast<double>(c.length);
            ASSERT_NEAR(out[i], expected, 0.5) << c.length << "/" << c.block << " at " << i;
        }
        if (c.length > 0) {
            EXPECT_EQ(out.back(), 0);
        }
    }
}

TEST(FadeOut, ASoundShorterThanTheFadeEndsWhereTheFadeWouldHave) {
    const std::vector<std::int16_t> in(50, -8'000);
    const auto out = fade(in, 200, 16);
    ASSERT_EQ(out.size(), 50u);
    // The sound is the fade's last quarter: from a quarter of full level down to nothing.
    EXPECT_EQ(out.front(), -8'000 * 49 / 200);
    EXPECT_EQ(out.back(), 0);
}

}  // namespace
