// The triangle filler: two edge walkers step down a triangle's edges one pixel at a time,
// and wherever both stand on one row the span between them is OR-ed into the bit plane
// that Map Mask and Read Map Select both name. Pixels are only ever set.
//
// Coordinates are unsigned 16-bit columns and rows; pixel (x, y) is bit 7 - x mod 8 of
// the byte at draw_page + row_table[y] + x / 8.
#pragma once

#include <cstdint>

namespace display {

enum DirClass : std::uint16_t {
    right_steep = 0,    // x grows, y is the major axis
    right_shallow = 1,  // x grows, x is the major axis
    left_shallow = 2,   // x shrinks, x is the major axis
    left_steep = 3,     // x shrinks, y is the major axis
};

// One edge, walked from its upper end to its lower end.
struct EdgeWalker {
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t end_x;
    std::uint16_t end_y;
    std::uint16_t dir_class;
    std::uint16_t dx_abs;
    std::uint16_t dy_abs;
    std::int16_t error;
    std::uint16_t remaining;  // major-axis steps still to take
};

// Set up afresh by every fill; between fills they mean nothing.
extern EdgeWalker long_edge;
extern EdgeWalker short_edge;

// The corners' order matters: the row adjustment moves particular corners, and two
// corners on one row keep their order.
void fill_triangle(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                   std::uint16_t x3, std::uint16_t y3);

// Puts the walker's upper point first and derives its class, distances, error and count.
void edge_setup(EdgeWalker& w);
// One pixel along the edge, in x or in y.
void edge_step(EdgeWalker& w);

// Sets the pixels of `row` from the smaller to the larger column, both included; nothing
// when the two are equal.
void fill_span(std::uint16_t row, std::uint16_t xa, std::uint16_t xb);

// The pieces of a span, each given the row's offset o and its start column x. A piece at
// a row offset past 15920 or a column past 319 draws nothing.
void span_left_byte(std::uint16_t o, std::uint16_t x);
void span_whole_bytes(std::uint16_t o, std::uint16_t x, std::uint16_t count);
void span_right_byte(std::uint16_t o, std::uint16_t x, std::uint16_t n);
void span_short(std::uint16_t o, std::uint16_t x, std::uint16_t n);

}  // namespace display
