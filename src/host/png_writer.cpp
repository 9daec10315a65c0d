#include "host/png_writer.h"

#include <png.h>

#include <csetjmp>

#include "host/colour.h"
#include "host/output_file.h"

namespace host {

namespace {

void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// The vector has nothing to flush, but a null in place of this function would make libpng use its
// own flush, which takes the I/O pointer for a FILE*.
void flush(png_structp) {}

}  // namespace

std::vector<unsigned char> encode_png(const machine::Frame& frame, PngShape shape) {
    using machine::Frame;
    const int width = Frame::kWidth * shape.scale_x;
    const int height = Frame::kHeight * shape.scale_y;

    std::vector<unsigned char> image(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = &frame.pixels[static_cast<std::size_t>(y / shape.scale_y * Frame::kWidth)];
        unsigned char* row = &image[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
        for (int x = 0; x < width; ++x) row[x] = source[x / shape.scale_x];
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = &image[y * static_cast<std::size_t>(width)];

    png_color palette[16];
    for (unsigned i = 0; i < 16; ++i) {
        const Rgb8 c = widen_dac(frame.colours[i]);
        palette[i] = {c.r, c.g, c.b};
    }

    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw HostError("out of memory encoding a PNG");
    }
    // Everything libpng can complain about here is running out of memory.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw HostError("out of memory encoding a PNG");
    }
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    if (shape.vga_aspect) png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    // Palette images compress best unfiltered.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace host
