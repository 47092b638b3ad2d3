/*
 * Compares fast_text with reference_text on boundary values at both exponent widths and on random
 * values at width three, each test ending at its first mismatch.
 */
#include <gtest/gtest.h>

#include "number_text_reference.h"

namespace {

TEST(NumberTextDifferential, BoundariesMatchToChars) {
    for (const double v : boundary_values()) {
        for (const int digits : {2, 3}) {
            ASSERT_EQ(fast_text(v, digits), reference_text(v, digits)) << std::hexfloat << v;
        }
    }
}

TEST(NumberTextDifferential, RandomValuesMatchToChars) {
    // The fixed seed gives the same values on each run.
    std::mt19937_64 rng(20261222);
    for (int k = 0; k < 300000; ++k) {
        const double v = random_value(rng);
        ASSERT_EQ(fast_text(v, 3), reference_text(v, 3)) << std::hexfloat << v;
    }
}

}  // namespace
