#include "host/view/player_view.h"

#include <algorithm>
#include <cstdio>

#include "host/view/font.h"
#include "host/view/inks.h"

namespace host {

namespace {

constexpr int kMargin = 8;
constexpr int kLine = font::kGlyphHeight + 3;

std::string clock_text(double seconds) {
    const auto whole = static_cast<unsigned long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

// "Game / System / Author / 1994", the tag's fields that are there.
std::string joined(const PlayerInfo& info) {
    std::string line;
    for (const std::string* field : {&info.game, &info.system, &info.author, &info.date}) {
        if (field->empty()) continue;
        line += (line.empty() ? "" : " / ") + *field;
    }
    return line;
}

}  // namespace

void draw_player(const PlayerInfo& info, const ChipState& chip, IndexedImage& image) {
    Canvas canvas(image);
    canvas.fill({0, 0, image.width, image.height}, ink::kBackground);
    int y = kMargin;
    canvas.text(kMargin, y, info.title.empty() ? info.file : info.title, ink::kTitle);
    std::string where = clock_text(info.position) + " / " +
                        (info.length ? clock_text(*info.length) : std::string("looping"));
    if (info.paused) where = "paused  " + where;
    canvas.text(image.width - kMargin - font::kGlyphWidth * static_cast<int>(where.size()), y,
                where, ink::kText);
    y += kLine;
    canvas.text(kMargin, y, joined(info), ink::kText);
    y += kLine;
    char place[48];
    std::snprintf(place, sizeof place, "%zu of %zu  ", info.index + 1, info.count);
    const int x = canvas.text(kMargin, y, place, ink::kDim);
    canvas.text(x, y, info.file, ink::kDim);
    if (const std::string muted = muted_line(chip.muted_channels); !muted.empty())
        canvas.text(image.width - kMargin - font::kGlyphWidth * static_cast<int>(muted.size()), y,
                    muted, ink::kMuted);
    y += kLine;
    // How far the log has played.
    const Rect bar{kMargin, y, image.width - 2 * kMargin, 4};
    canvas.fill(bar, ink::kBarTrack);
    if (info.length && *info.length > 0.0) {
        const double done = std::min(1.0, info.position / *info.length);
        canvas.fill({bar.x, bar.y, static_cast<int>(done * bar.width), bar.height}, ink::kScope);
    }
    y += bar.height + kMargin;
    draw_channels(chip, canvas, {0, y, image.width, image.height - y});
}

PlayerImageSize player_image_size(int width, int height) {
    const int scale = width >= 1600 && height >= 1000 ? 2 : 1;
    return {std::max(width / scale, 320), std::max(height / scale, 240), scale};
}

}  // namespace host
