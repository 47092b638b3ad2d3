#pragma once

#include <cstdint>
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

// `v` itself, taken afresh where it is used. In the run loops GCC keeps a
// double that a formula has widened in an x87 register from one step to
// the next and, having only eight, saves it in the 80-bit form, whose
// store and load are slow microcoded instructions on the step's chain of
// dependent operations. Passed through here the double stays a double
// (in an SSE register) and is widened by a plain 64-bit load where the
// formula needs it. No effect on any value.
inline double unwidened(double v) {
#if defined(__GNUC__) && defined(__x86_64__)
    __asm__ volatile("" : "+x"(v));
#endif
    return v;
}

// The same for an integer that more than one formula widens: each widens
// it itself, instead of one saving the widened value for the others.
inline std::int32_t unwidened_index(std::int32_t v) {
#if defined(__GNUC__) && defined(__x86_64__)
    __asm__ volatile("" : "+r"(v));
#endif
    return v;
}
