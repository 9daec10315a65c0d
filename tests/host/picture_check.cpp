// picture_check: what the window tests read out of screenshots and screen grabs.
//   picture_check format SHOT.png REFERENCE.png
//     Both are screenshots of one format: the same chunks, size, depth, colour type and
//     palette length, and each 5 x 6 block of pixels one frame pixel.
//   picture_check window SHOT.png GRAB.rgb WIDTH HEIGHT
//     GRAB (rgb24, WIDTH x HEIGHT, a grab of the window) shows SHOT's frame as the window
//     has always drawn it, within one output pixel: each channel of each grabbed pixel
//     lies within the range of that channel over the 3 x 3 pixels around it in the
//     reference picture, give or take a level for rounding.
//   picture_check panel SHOT.png GRAB.rgb WIDTH HEIGHT X Y
//     SHOT is a screenshot with the inspector's panel (3,200 x 1,200, the panel at twice
//     its size on the right), and GRAB shows that panel at its own size at X, Y, pixel
//     for pixel.
//   picture_check text SHOT.png
//     Exit 0 if the frame shows text (pixel values 8 to 15, of the fourth plane), else 1.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/window_picture.h"

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "picture_check: %s\n", why.c_str());
    std::exit(1);
}

std::vector<unsigned char> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Screenshot {
    std::vector<std::string> chunks;    // in order, a run of IDAT as one
    std::vector<unsigned char> header;  // IHDR's data
    std::size_t palette_entries = 0;
    machine::Frame frame{};  // the 320 x 200 pixel values and their colours, 8-bit
    std::vector<reference::Rgb> colours;
};

Screenshot read_screenshot(const char* path) {
    const std::vector<unsigned char> bytes = read_file(path);
    Screenshot s;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::size_t length = std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
                                   std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        const std::string name(bytes.begin() + static_cast<long>(at) + 4,
                               bytes.begin() + static_cast<long>(at) + 8);
        if (s.chunks.empty() || s.chunks.back() != name) s.chunks.push_back(name);
        if (name == "IHDR")
            s.header.assign(bytes.begin() + static_cast<long>(at) + 8,
                            bytes.begin() + static_cast<long>(at + 8 + length));
        if (name == "PLTE") s.palette_entries = length / 3;
        at += 12 + length;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        fail(std::string(path) + " is no PNG");
    if (image.width != 1600 || image.height != 1200)
        fail(std::string(path) + " is " + std::to_string(image.width) + " x " +
             std::to_string(image.height) + ", not 1600 x 1200");
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<unsigned char> index(PNG_IMAGE_SIZE(image));
    std::vector<unsigned char> map(PNG_IMAGE_COLORMAP_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, index.data(), 0, map.data()))
        fail(std::string(path) + ": " + image.message);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) {
            const unsigned char v = index[static_cast<std::size_t>(y * 1600 + x)];
            unsigned char& pixel = s.frame.pixels[static_cast<std::size_t>(y / 6 * 320 + x / 5)];
            if (x % 5 == 0 && y % 6 == 0)
                pixel = v;
            else if (v != pixel)
                fail(std::string(path) + ": the 5 x 6 block at " + std::to_string(x / 5) + ", " +
                     std::to_string(y / 6) + " is not one pixel");
        }
    for (std::size_t i = 0; i + 2 < map.size(); i += 3)
        s.colours.push_back({map[i], map[i + 1], map[i + 2]});
    return s;
}

int check_format(const char* shot_path, const char* reference_path) {
    const Screenshot shot = read_screenshot(shot_path), ref = read_screenshot(reference_path);
    if (shot.chunks != ref.chunks) fail("the chunks differ from the reference's");
    if (shot.header != ref.header) fail("the image header differs from the reference's");
    if (shot.palette_entries != ref.palette_entries) fail("the palette's length differs");
    std::string chunks;
    for (const std::string& c : shot.chunks) chunks += " " + c;
    std::printf("same format:%s, %zu palette entries\n", chunks.c_str(), shot.palette_entries);
    return 0;
}

int check_window(const char* shot_path, const char* grab_path, int width, int height) {
    const Screenshot shot = read_screenshot(shot_path);
    reference::FramePicture frame;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (shot.frame.pixels[i] >= shot.colours.size()) fail("a pixel outside the palette");
        frame[i] = shot.colours[shot.frame.pixels[i]];
    }
    const std::vector<reference::Rgb> expected = reference::window_picture(frame, width, height);
    const std::vector<unsigned char> grab = read_file(grab_path);
    if (grab.size() != expected.size() * 3)
        fail("the grab holds " + std::to_string(grab.size()) + " bytes, not " +
             std::to_string(width) + " x " + std::to_string(height) + " x 3");
    long off = 0, differ = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(y * width + x);
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                int low = 255, high = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                        const reference::Rgb& e =
                            expected[static_cast<std::size_t>(ny * width + nx)];
                        const int v = k == 0 ? e.r : k == 1 ? e.g : e.b;
                        low = std::min(low, v);
                        high = std::max(high, v);
                    }
                const reference::Rgb& e = expected[at];
                const int got = grab[at * 3 + static_cast<std::size_t>(k)];
                if (got != (k == 0 ? e.r : k == 1 ? e.g : e.b)) ++differ;
                if (got < low - 1 || got > high + 1) inside = false;
            }
            if (!inside) ++off;
        }
    std::printf(
        "%d x %d: %ld pixels beyond one pixel of the reference; %ld channels not equal to it\n",
        width, height, off, differ);
    return off == 0 ? 0 : 1;
}

int check_panel(const char* shot_path, const char* grab_path, int width, int height, int left,
                int top) {
    constexpr int kShotWidth = 3200, kShotHeight = 1200, kPanelWidth = 800, kPanelHeight = 600;
    const std::vector<unsigned char> bytes = read_file(shot_path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        fail(std::string(shot_path) + " is no PNG");
    if (image.width != kShotWidth || image.height != kShotHeight)
        fail(std::string(shot_path) + " is " + std::to_string(image.width) + " x " +
             std::to_string(image.height) + ", not the inspected 3200 x 1200");
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> shot(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, shot.data(), 0, nullptr))
        fail(std::string(shot_path) + ": " + image.message);
    const std::vector<unsigned char> grab = read_file(grab_path);
    if (grab.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        fail("the grab is not " + std::to_string(width) + " x " + std::to_string(height));
    if (left + kPanelWidth > width || top + kPanelHeight > height)
        fail("the panel does not fit in the grab there");
    long differ = 0;
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x)
            for (int k = 0; k < 3; ++k) {
                const auto in_shot = static_cast<std::size_t>(
                    ((2 * y) * kShotWidth + kShotWidth / 2 + 2 * x) * 3 + k);
                const auto in_grab =
                    static_cast<std::size_t>(((top + y) * width + left + x) * 3 + k);
                if (shot[in_shot] != grab[in_grab]) ++differ;
            }
    std::printf("panel at %d, %d: %ld channels differ from the screenshot's\n", left, top, differ);
    return differ == 0 ? 0 : 1;
}

int check_text(const char* shot_path) {
    const Screenshot shot = read_screenshot(shot_path);
    const long text = std::count_if(shot.frame.pixels.begin(), shot.frame.pixels.end(),
                                    [](unsigned char v) { return v >= 8; });
    std::printf("%ld pixels of text\n", text);
    return text > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "format" && argc == 4) return check_format(argv[2], argv[3]);
    if (mode == "window" && argc == 6)
        return check_window(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "text" && argc == 3) return check_text(argv[2]);
    if (mode == "panel" && argc == 8)
        return check_panel(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                           std::atoi(argv[6]), std::atoi(argv[7]));
    std::fprintf(stderr,
                 "usage: picture_check format SHOT.png REFERENCE.png\n"
                 "       picture_check window SHOT.png GRAB.rgb WIDTH HEIGHT\n"
                 "       picture_check panel SHOT.png GRAB.rgb WIDTH HEIGHT X Y\n"
                 "       picture_check text SHOT.png\n");
    return 2;
}
