#include "display/triangle.h"

#include <utility>

#include "display/screen.h"
#include "platform/platform.h"

namespace display {

EdgeWalker long_edge{};
EdgeWalker short_edge{};

namespace {

constexpr std::uint16_t kLastRowOffset = 15920;  // row 398, the last the pieces draw
constexpr std::uint16_t kLastColumn = 319;

std::uint16_t inc(std::uint16_t v) { return static_cast<std::uint16_t>(v + 1); }
std::uint16_t dec(std::uint16_t v) { return static_cast<std::uint16_t>(v - 1); }
std::int16_t plus(std::int16_t e, std::uint16_t d) { return static_cast<std::int16_t>(e + d); }
std::int16_t minus(std::int16_t e, std::uint16_t d) { return static_cast<std::int16_t>(e - d); }

// |b - a| with the difference taken as a signed 16-bit number.
std::uint16_t distance(std::uint16_t a, std::uint16_t b) {
    const auto d = static_cast<std::int16_t>(b - a);
    return static_cast<std::uint16_t>(d < 0 ? -d : d);
}

bool outside(std::uint16_t o, std::uint16_t x) { return o > kLastRowOffset || x > kLastColumn; }

std::uint16_t byte_at(std::uint16_t o, std::uint16_t x) {
    return static_cast<std::uint16_t>(draw_page + o + (x >> 3));
}

// A walker's step rule, read from its class: where the major step (taken while the error
// is positive, and counted) and the minor step move it, and what each does to the error.
struct StepRule {
    std::uint16_t major_x, major_y, major_cost;
    std::uint16_t minor_x, minor_y, minor_gain;
};

StepRule rule_of(const EdgeWalker& w) {
    const bool left = w.dir_class == left_shallow || w.dir_class == left_steep;
    const std::uint16_t sideways = left ? 0xFFFF : 1;  // -1 or +1, modulo 2^16
    if (w.dir_class == right_steep || w.dir_class == left_steep)
        return {0, 1, w.dx_abs, sideways, 0, w.dy_abs};
    return {sideways, 0, w.dy_abs, 0, 1, w.dx_abs};
}

void step(EdgeWalker& w, const StepRule& r) {
    if (w.error > 0) {
        w.x = static_cast<std::uint16_t>(w.x + r.major_x);
        w.y = static_cast<std::uint16_t>(w.y + r.major_y);
        w.error = minus(w.error, r.major_cost);
        w.remaining = dec(w.remaining);
    } else {
        w.x = static_cast<std::uint16_t>(w.x + r.minor_x);
        w.y = static_cast<std::uint16_t>(w.y + r.minor_y);
        w.error = plus(w.error, r.minor_gain);
    }
}

// The upper half ends with the short edge, the lower half with the long one; either way
// the walker behind catches up alone, and a span is drawn only with both on one row.
// The walk runs on copies, whose rules are read once: the video accesses between steps
// would otherwise have the walkers reloaded from memory at every step.
template <bool kUntilShortDone>
void walk() {
    EdgeWalker l = long_edge;
    EdgeWalker s = short_edge;
    const StepRule long_rule = rule_of(l);
    const StepRule short_rule = rule_of(s);
    do {
        if (l.y > s.y) {
            step(s, short_rule);
        } else if (l.y < s.y) {
            step(l, long_rule);
        } else {
            fill_span(s.y, l.x, s.x);
            step(s, short_rule);
            step(l, long_rule);
        }
    } while ((kUntilShortDone ? s : l).remaining != 0);
    long_edge = l;
    short_edge = s;
}

}  // namespace

void edge_setup(EdgeWalker& w) {
    // An edge along one row is turned round as well.
    if (!(w.y < w.end_y)) {
        std::swap(w.x, w.end_x);
        std::swap(w.y, w.end_y);
    }
    const bool right = w.x <= w.end_x;
    w.dx_abs = distance(w.x, w.end_x);
    w.dy_abs = distance(w.y, w.end_y);
    const auto e = static_cast<std::int16_t>(w.dx_abs - w.dy_abs);
    if (e >= 0) {
        w.error = e;
        w.remaining = w.dx_abs;
        w.dir_class = right ? right_shallow : left_shallow;
    } else {
        w.error = static_cast<std::int16_t>(-e);
        w.remaining = w.dy_abs;
        w.dir_class = right ? right_steep : left_steep;
    }
}

void edge_step(EdgeWalker& w) { step(w, rule_of(w)); }

void fill_triangle(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                   std::uint16_t x3, std::uint16_t y3) {
    // No two corners may share a row with the bottom one: nudge rows apart, columns stay.
    for (;;) {
        if (y1 == y2) y1 = inc(y1);
        if (y2 == y3) y2 = dec(y2);
        if (y3 != y1) break;
        y1 = inc(y1);
    }
    // Top, middle, bottom; two corners left on the top row keep their order.
    for (;;) {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        } else if (y1 > y3) {
            std::swap(x1, x3);
            std::swap(y1, y3);
        } else if (y2 < y3) {
            break;
        } else {
            std::swap(x2, x3);
            std::swap(y2, y3);
        }
    }

    long_edge = {x1, y1, x3, y3, 0, 0, 0, 0, 0};
    short_edge = {x1, y1, x2, y2, 0, 0, 0, 0, 0};
    edge_setup(long_edge);
    edge_setup(short_edge);
    walk<true>();

    // The short edge goes on from the middle corner; the long edge restarts from where it
    // stands, so its lower half is a fresh line and may differ by a column from one walk.
    short_edge.x = short_edge.end_x;
    short_edge.y = short_edge.end_y;
    short_edge.end_x = long_edge.end_x;
    short_edge.end_y = long_edge.end_y;
    edge_setup(short_edge);
    edge_setup(long_edge);
    walk<false>();
}

void fill_span(std::uint16_t row, std::uint16_t xa, std::uint16_t xb) {
    std::uint16_t x = xa < xb ? xa : xb;
    const std::uint16_t xr = xa < xb ? xb : xa;
    if (x == xr) return;
    // The original reads past its table for such a row; here it draws nothing, as the
    // pieces do for every row past 398.
    if (row >= row_table.size()) return;
    const std::uint16_t o = row_table[row];
    auto n = static_cast<std::uint16_t>(xr - x + 1);
    if (n < 8) {
        span_short(o, x, n);
        return;
    }
    span_left_byte(o, x);
    const auto k = static_cast<std::uint16_t>(8 - (x & 7));
    x = static_cast<std::uint16_t>(x + k);
    n = static_cast<std::uint16_t>(n - k);
    if (n < 8) {
        if (n > 0) span_short(o, x, n);
        return;
    }
    const auto whole = static_cast<std::uint16_t>(n >> 3);
    span_whole_bytes(o, x, whole);
    x = static_cast<std::uint16_t>(x + (whole << 3));
    n = static_cast<std::uint16_t>(n & 7);
    span_right_byte(o, x, n);
}

void span_left_byte(std::uint16_t o, std::uint16_t x) {
    if (outside(o, x)) return;
    const std::uint16_t a = byte_at(o, x);
    const auto mask = static_cast<std::uint8_t>(0xFF >> (x & 7));
    platform::video_write8(a, static_cast<std::uint8_t>(platform::video_read8(a) | mask));
}

void span_whole_bytes(std::uint16_t o, std::uint16_t x, std::uint16_t count) {
    if (outside(o, x)) return;
    // Full bytes are stored without a read, two at a time after an odd one.
    std::uint16_t a = byte_at(o, x);
    if (count & 1) {
        platform::video_write8(a, 0xFF);
        a = inc(a);
    }
    for (std::uint16_t i = 0; i < count >> 1; ++i) {
        platform::video_write16(a, 0xFFFF);
        a = static_cast<std::uint16_t>(a + 2);
    }
}

void span_right_byte(std::uint16_t o, std::uint16_t x, std::uint16_t n) {
    if (outside(o, x)) return;
    const std::uint16_t a = byte_at(o, x);
    const auto mask = static_cast<std::uint8_t>(0xFF00 >> n);
    platform::video_write8(a, static_cast<std::uint8_t>(platform::video_read8(a) | mask));
}

void span_short(std::uint16_t o, std::uint16_t x, std::uint16_t n) {
    if (outside(o, x)) return;
    // A mask over two bytes, its high byte on the left one, so one word access serves a
    // run that may cross into the next byte.
    const std::uint16_t a = byte_at(o, x);
    const auto m =
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(0xFF00u << (8 - n)) >> (x & 7));
    // Memory holds the left byte at the lower address, the low byte of the word.
    const auto in_memory_order = static_cast<std::uint16_t>(m >> 8 | m << 8);
    platform::video_write16(
        a, static_cast<std::uint16_t>(platform::video_read16(a) | in_memory_order));
}

}  // namespace display
