#include "host/view/picture_layout.h"

#include <algorithm>
#include <cstring>

#include "host/view/colour.h"
#include "host/view/panel.h"

namespace host {

PictureLayout layout_picture(int window_width, int window_height) {
    PictureLayout l{};
    const int w = std::max(window_width, 1);
    const int h = std::max(window_height, 1);
    if (w * 3 >= h * 4) {  // wider than 4:3: bars left and right
        l.height = h;
        l.width = std::max((h * 4 + 1) / 3, 1);
    } else {
        l.width = w;
        l.height = std::max((w * 3 + 2) / 4, 1);
    }
    l.width = std::min(l.width, w);
    l.height = std::min(l.height, h);
    l.x = (w - l.width) / 2;
    l.y = (h - l.height) / 2;
    auto whole_scale = [](int size, int source) {
        return std::max((size + source - 1) / source, 1);
    };
    l.scale_x = whole_scale(l.width, machine::Frame::kWidth);
    l.scale_y = whole_scale(l.height, machine::Frame::kHeight);
    return l;
}

InspectedLayout layout_inspected(int window_width, int window_height) {
    const int w = std::max(window_width, 1);
    const int h = std::max(window_height, 1);
    InspectedLayout best{};
    for (const bool below : {false, true}) {
        const int scale = std::max(1, below ? std::min(w / kPanelWidth, h / 2 / kPanelHeight)
                                            : std::min(h / kPanelHeight, w / 2 / kPanelWidth));
        const int panel_width = kPanelWidth * scale, panel_height = kPanelHeight * scale;
        InspectedLayout l{};
        l.below = below;
        l.panel_scale = scale;
        if (below) {
            l.picture = layout_picture(w, h - panel_height);
            l.panel_x = std::max((w - panel_width) / 2, 0);
            l.panel_y = std::max(h - panel_height, 0);
        } else {
            l.picture = layout_picture(w - panel_width, h);
            l.panel_x = std::max(w - panel_width, 0);
            l.panel_y = std::max((h - panel_height) / 2, 0);
        }
        if (!below || l.picture.width > best.picture.width) best = l;
    }
    return best;
}

namespace {

// Each channel of the result (the unused top byte too) is (a * (256 - w) + b * w + 128) / 256.

// Two pixels: red and blue in one word and green and the top byte in another, so that
// no channel's sum reaches into the next.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = ((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w + 0x800080u) >> 8;
    const std::uint32_t ag = ((a >> 8 & 0xFF00FFu) * v + (b >> 8 & 0xFF00FFu) * w + 0x800080u);
    return (rb & 0xFF00FFu) | (ag & 0xFF00FF00u);
}

// Two rows, a byte at a time in 16 bits: a form that compilers turn into vector code.
void blend(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, std::size_t count,
           unsigned w) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(b);
    auto* z = reinterpret_cast<std::uint8_t*>(out);
    const auto v = static_cast<std::uint16_t>(256 - w);
    const auto u = static_cast<std::uint16_t>(w);
    for (std::size_t k = 0; k < count * 4; ++k)
        z[k] = static_cast<std::uint8_t>((x[k] * v + y[k] * u + 128) >> 8);
}

}  // namespace

std::vector<PictureScaler::Tap> PictureScaler::taps(int size, int source, int scale) {
    // The scaled picture has `texels` pixels along the axis, never fewer than `size`.
    // Output pixel i samples it at (i + 1/2) * texels / size - 1/2, in 1/256ths: between
    // texels t and t + 1, which show frame pixels t / scale and (t + 1) / scale.
    const std::int64_t texels = std::int64_t{source} * scale;
    std::vector<Tap> out(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        const std::int64_t at = (2 * std::int64_t{i} + 1) * texels * 128 / size - 128;
        const std::int64_t t = at >> 8;  // never negative: texels >= size
        const auto first = static_cast<std::uint16_t>(t / scale);
        const auto second = static_cast<std::uint16_t>(std::min(t + 1, texels - 1) / scale);
        const auto weight = static_cast<std::uint16_t>(first == second ? 0 : at & 255);
        out[static_cast<std::size_t>(i)] = {first, second, weight};
    }
    return out;
}

PictureScaler::PictureScaler(const PictureLayout& layout)
    : rows_(taps(layout.height, machine::Frame::kHeight, layout.scale_y)),
      filtered_(static_cast<std::size_t>(layout.width) * machine::Frame::kHeight) {
    for (const Tap& c : taps(layout.width, machine::Frame::kWidth, layout.scale_x)) {
        if (c.weight != 0) blended_columns_.emplace_back(nearest_column_.size(), c);
        nearest_column_.push_back(c.first);
    }
}

void PictureScaler::scale(const machine::Frame& frame, void* out, std::ptrdiff_t pitch) {
    using machine::Frame;
    std::uint32_t colours[16];
    for (unsigned i = 0; const Rgb8 c : shown_colours(frame))
        colours[i++] = 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    const std::size_t width = nearest_column_.size();
    for (std::size_t y = 0; y < Frame::kHeight; ++y) {
        std::uint32_t row[Frame::kWidth];
        for (std::size_t x = 0; x < Frame::kWidth; ++x)
            row[x] = colours[frame.pixels[y * Frame::kWidth + x] & 15];
        std::uint32_t* across = &filtered_[y * width];
        for (std::size_t i = 0; i < width; ++i) across[i] = row[nearest_column_[i]];
        for (const auto& [i, c] : blended_columns_)
            across[i] = blend(row[c.first], row[c.second], c.weight);
    }
    auto* line = static_cast<unsigned char*>(out);
    for (const Tap& r : rows_) {
        const std::uint32_t* first = &filtered_[r.first * width];
        auto* target = reinterpret_cast<std::uint32_t*>(line);
        if (r.weight == 0)
            std::memcpy(target, first, width * sizeof(std::uint32_t));
        else
            blend(first, &filtered_[r.second * width], target, width, r.weight);
        line += pitch;
    }
}

}  // namespace host
