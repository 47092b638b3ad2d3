#pragma once

#include <cstdint>

// Within one formula the intermediate results carry a 64-bit significand
// and are rounded to double only where a result is stored in a named
// double or passed to cos, sin, exp or sqrt. Where `long double` is that
// format (the x87 unit of x86-64 and i386) the models use it; everywhere
// else (IEEE binary128 on arm64, riscv64 and s390x, a pair of doubles on
// ppc64el) and in a build with TRAJECTORY_SOFT_EXTENDED, which holds the
// two against each other on x86-64, they use an exact integer model of the
// same format that rounds as the unit does, so that every file is the same
// bytes on every processor. Write a formula's first operand as
// `extended(...)` and the rest of it follows from C++'s usual
// promotions, left to right as written.
#if defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64 && !defined(TRAJECTORY_SOFT_EXTENDED)
using extended = long double;
inline constexpr bool extended_is_x87 = true;
#else
#include "models/soft_extended.h"
using extended = SoftExtended;
inline constexpr bool extended_is_x87 = false;
#endif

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
