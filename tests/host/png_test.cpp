// Palette PNGs of frames, read back through libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/formats/png_writer.h"

namespace {

// Encodes a frame of known pixels and colours, decodes the bytes from memory through libpng and
// compares the result with the frame. decode copies what the tests need into a Decoded, while
// chunk_names walks the raw bytes for the order of the chunks. A failed decode gives back a
// Decoded without rows or palette, so the tests assert sizes before they index.
struct Decoded {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<png_color> palette;
    std::vector<std::vector<unsigned char>> rows;
    bool has_phys = false;
    png_uint_32 phys_x = 0, phys_y = 0;
    int phys_unit = -1;
};

struct Reader {
    const std::vector<unsigned char>* bytes;
    std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // ASSERT_LE returns from the function when it fails, which is allowed here because libpng's
    // read callback returns void.
    ASSERT_LE(r->at + n, r->bytes->size());
    std::memcpy(out, r->bytes->data() + r->at, n);
    // libpng asks for the file in pieces, so the position has to carry over from call to call.
    r->at += n;
}

Decoded decode(const std::vector<unsigned char>& bytes) {
    Decoded d;
    Reader reader{&bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must stand before the first call that
    // reads.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the image";
        return d;
    }
    png_set_read_fn(png, &reader, read_bytes);
    // The identity transform leaves palette indexes as they are stored, so at 8 bits a row is one
    // byte for each pixel. The row copies below rely on that.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    d.bit_depth = png_get_bit_depth(png, info);
    d.colour_type = png_get_color_type(png, info);
    png_colorp palette;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries)) d.palette.assign(palette, palette + entries);
    d.has_phys = png_get_pHYs(png, info, &d.phys_x, &d.phys_y, &d.phys_unit) != 0;
    png_bytepp rows = png_get_rows(png, info);
    // The rows belong to libpng's structures and go with them, so they are copied before the
    // destroy call.
    for (png_uint_32 y = 0; y < d.height; ++y) d.rows.emplace_back(rows[y], rows[y] + d.width);
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

std::vector<std::string> chunk_names(const std::vector<unsigned char>& bytes) {
    std::vector<std::string> names;
    // Chunks start after the 8-byte signature. Each has a 4-byte big-endian length, a 4-byte name,
    // its data and a 4-byte checksum, hence the step of 12 + length.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::size_t length = std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
                                   std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        std::string name(bytes.begin() + static_cast<long>(at) + 4,
                         bytes.begin() + static_cast<long>(at) + 8);
        if (names.empty() || names.back() != name) names.push_back(name);  // IDAT may repeat
        at += 12 + length;
    }
    return names;
}

std::unique_ptr<machine::Frame> test_frame() {
    auto frame = std::make_unique<machine::Frame>();
    // The value moves by 1 across and by 3 down, so swapped axes or a shifted row change what the
    // tests read.
    for (int y = 0; y < machine::Frame::kHeight; ++y)
        for (int x = 0; x < machine::Frame::kWidth; ++x)
            frame->pixels[static_cast<std::size_t>(y * machine::Frame::kWidth + x)] =
                static_cast<std::uint8_t>((x + 3 * y) % 16);
    for (unsigned i = 0; i < 16; ++i)
        frame->colours[i] = {static_cast<std::uint8_t>(63 - i), static_cast<std::uint8_t>(4 * i),
                             static_cast<std::uint8_t>(i == 0 ? 45 : 21)};
    return frame;
}

TEST(Png, FrameIsAPaletteImageOfAttributeValuesAtVgaAspect) {
    const auto frame = test_frame();
    const Decoded d = decode(host::encode_png(*frame, {.vga_aspect = true}));
    EXPECT_EQ(d.width, 320u);
    EXPECT_EQ(d.height, 200u);
    EXPECT_EQ(d.bit_depth, 8);
    EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(d.palette.size(), 16u);
    // 6-bit components widened: 63 -> 255, 45 -> 182, 21 -> 85, 0 -> 0.
    EXPECT_EQ(d.palette[0].red, 255);
    EXPECT_EQ(d.palette[0].green, 0);
    EXPECT_EQ(d.palette[0].blue, 182);
    // The top two of the six bits are repeated at the bottom: 48 becomes 192 + 3 = 195.
    EXPECT_EQ(d.palette[15].red, 48 << 2 | 48 >> 4);
    EXPECT_EQ(d.palette[15].green, 60 << 2 | 60 >> 4);
    EXPECT_EQ(d.palette[15].blue, 85);
    ASSERT_EQ(d.rows.size(), 200u);
    EXPECT_EQ(d.rows[0][0], 0);
    EXPECT_EQ(d.rows[0][319], 319 % 16);
    EXPECT_EQ(d.rows[199][5], (5 + 3 * 199) % 16);
    ASSERT_TRUE(d.has_phys);
    // Six pixels to a unit across and five down make a pixel taller than wide: 320 / 6 to 200 / 5
    // is 4 to 3.
    EXPECT_EQ(d.phys_x, 6u);
    EXPECT_EQ(d.phys_y, 5u);
    EXPECT_EQ(d.phys_unit, PNG_RESOLUTION_UNKNOWN);
}

TEST(Png, ScreenshotRepeatsEachPixelFiveAcrossAndSixDown) {
    const auto frame = test_frame();
    const Decoded d = decode(host::encode_png(*frame, {.scale_x = 5, .scale_y = 6}));
    ASSERT_EQ(d.width, 1600u);
    ASSERT_EQ(d.height, 1200u);
    EXPECT_FALSE(d.has_phys);
    // The samples take both sides of a block edge (5 and 6 down, 4 and 5 across) and the last row
    // and column: 1199 / 6 = 199, 1599 / 5 = 319.
    for (png_uint_32 y : {0u, 5u, 6u, 599u, 1199u})
        for (png_uint_32 x : {0u, 4u, 5u, 801u, 1599u})
            EXPECT_EQ(d.rows[y][x], frame->pixels[y / 6 * 320 + x / 5]) << x << "," << y;
}

TEST(Png, HoldsNoChunkThatChangesFromRunToRun) {
    const auto frame = test_frame();
    const auto bytes = host::encode_png(*frame, {.vga_aspect = true});
    // The whole list is compared, so an added time or text chunk fails the test.
    EXPECT_EQ(chunk_names(bytes),
              (std::vector<std::string>{"IHDR", "PLTE", "pHYs", "IDAT", "IEND"}));
    EXPECT_EQ(bytes, host::encode_png(*frame, {.vga_aspect = true}));
}

}  // namespace
