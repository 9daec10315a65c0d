#include "host/formats/png_writer.h"

#include <png.h>

#include <algorithm>
#include <array>

#include "host/io/errors.h"
#include "host/view/colour.h"
#include "host/view/inks.h"
#include "host/view/inspected_picture.h"

namespace host {

namespace {

void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void flush(png_structp) {}

// Only plain values live in this frame, so that libpng's longjmp on an error (which it
// only makes when out of memory) cannot leave an object half-built.
bool write_png(std::vector<unsigned char>* out, png_uint_32 width, png_uint_32 height,
               png_bytepp rows, png_const_colorp palette, int colours, bool vga_aspect) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, colours);
    if (vga_aspect) png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    // Palette images compress best unfiltered.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<unsigned char> encode_png(const machine::Frame& frame, PngShape shape) {
    using machine::Frame;
    const auto width = static_cast<std::size_t>(Frame::kWidth * shape.scale_x);
    const auto height = static_cast<std::size_t>(Frame::kHeight * shape.scale_y);

    // Each frame row widened once; the image rows it becomes all point at it.
    std::vector<unsigned char> image(width * Frame::kHeight);
    for (std::size_t y = 0; y < Frame::kHeight; ++y) {
        const std::uint8_t* source = &frame.pixels[y * Frame::kWidth];
        unsigned char* out = &image[y * width];
        if (shape.scale_x == 1)
            std::copy_n(source, Frame::kWidth, out);
        else
            for (std::size_t x = 0; x < Frame::kWidth; ++x)
                out = std::fill_n(out, shape.scale_x, source[x]);
    }
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y)
        rows[y] = &image[y / static_cast<std::size_t>(shape.scale_y) * width];
    png_color palette[16];
    const std::array<Rgb8, 16> colours = shown_colours(frame);
    for (std::size_t i = 0; i < colours.size(); ++i)
        palette[i] = {colours[i].r, colours[i].g, colours[i].b};

    std::vector<unsigned char> out;
    if (!write_png(&out, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                   rows.data(), palette, 16, shape.vga_aspect))
        throw HostError("out of memory encoding a PNG");
    return out;
}

std::vector<unsigned char> encode_png(const IndexedImage& image, const Palette& palette,
                                      int colours) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    // libpng only reads the rows; its interface is older than const.
    auto* pixels = const_cast<std::uint8_t*>(image.pixels.data());
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = pixels + y * static_cast<std::size_t>(image.width);
    png_color entries[256];
    for (int i = 0; i < colours; ++i) {
        const Rgb8 c = palette[static_cast<std::size_t>(i)];
        entries[i] = {c.r, c.g, c.b};
    }
    std::vector<unsigned char> out;
    if (!write_png(&out, static_cast<png_uint_32>(image.width),
                   static_cast<png_uint_32>(image.height), rows.data(), entries, colours, false))
        throw HostError("out of memory encoding a PNG");
    return out;
}

std::vector<unsigned char> encode_png(const InspectedFrame& inspected) {
    IndexedImage image(kInspectedWidth, kInspectedHeight);
    compose_inspected(inspected.frame, inspected.panel, image);
    return encode_png(image, inspected.palette, ink::kCount);
}

}  // namespace host
