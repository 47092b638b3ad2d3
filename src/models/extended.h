#pragma once

#include <limits>
#include <type_traits>

// Within one formula the intermediate results carry a 64-bit significand
// and are rounded to double only where a result is stored in a named
// double or passed to cos, sin, exp or sqrt. On x86-64 `long double` is
// exactly that format; elsewhere the models fall back to plain double.
// Write a formula's first operand as `extended(...)` and the rest of it
// follows from C++'s usual promotions, left to right as written.
using extended = std::conditional_t<std::numeric_limits<long double>::digits == 64, long double, double>;

inline constexpr bool extended_is_64_bit = std::numeric_limits<extended>::digits == 64;
