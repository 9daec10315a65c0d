// Whole-degree sine and cosine with amplitude 255, and the scaled product that brings two
// such values back to scale. Integer only, and nothing here has state.
#pragma once

#include <cstdint>

#include "data/sine_table.h"

namespace object3d {

// The table lives with the program's other constant data.
using data::sine_table;

// Valid for -369 to 369. A negative angle reads the negated entry of its magnitude: the
// floor makes the table lopsided, so sin_deg(-1) is -4 while sin_deg(359) is -5.
std::int16_t sin_deg(std::int16_t angle);
// Valid for -459 to 639. Only sums above 360 are brought back, so cos_deg(270) reads
// entry 360.
std::int16_t cos_deg(std::int16_t angle);
// floor(a * b / 256) for every product within 17 bits, which is all the cube ever forms.
std::int16_t fx_mul(std::int16_t a, std::int16_t b);

}  // namespace object3d
