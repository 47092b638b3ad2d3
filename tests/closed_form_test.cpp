#include "models/closed_form.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NoResistance, StartsAtTheLaunchPointAndFollowsTheParabola) {
    NoResistance s = start_no_resistance(typed_parameters(0.5, 0, 1, 0.1, 2));
    const Point p0 = next_point(s);
    const Point p1 = next_point(s);
    const Point p2 = next_point(s);
    EXPECT_EQ(p0.x, 0);
    EXPECT_EQ(p0.y, 0);
    EXPECT_EQ(p1.x, 1);
    EXPECT_EQ(p1.y, -1.25);  // -g step^2 / 2
    EXPECT_EQ(p2.x, 2);
    EXPECT_EQ(p2.y, -5);
}

TEST(NoResistance, AVerticalThrowLandsBelowTheGroundOnlyInExtendedPrecision) {
    // At 90 degrees the launch speed 10 and step 0.1 bring the body back to
    // the ground at i = 20. With 64-bit intermediates the height there is
    // -5 * 2^-52, which ends the run; in plain double it is exactly 0.
    NoResistance s = start_no_resistance(typed_parameters(0.1, 90, 1, 0.1, 10));
    Point p20{};
    for (int i = 0; i <= 20; ++i) p20 = next_point(s);
    EXPECT_EQ(p20.y, -std::ldexp(5.0, -52));
}

TEST(LinearResistance, StartsAtTheLaunchPointAndApproachesTheTerminalDrift) {
    // m = 1, r = 0.5, angle 0, speed 2: x(t) = (m/r) Vx (1 - e^(-rt/m)) = 4 (1 - e^(-t/2)).
    LinearResistance s = start_linear_resistance(typed_parameters(0.5, 0, 1, 0.5, 2));
    const Point p0 = next_point(s);
    EXPECT_EQ(p0.x, 0);
    EXPECT_EQ(p0.y, 0);
    for (int i = 1; i <= 4; ++i) {
        const Point p = next_point(s);
        const double t = 0.5 * i;
        EXPECT_NEAR(p.x, 4 * (1 - std::exp(-t / 2)), 1e-15);
        // y(t) = (m/r)(m/r g + Vy)(1 - e^(-rt/m)) - (m/r) g t, with Vy = 0.
        EXPECT_NEAR(p.y, 2 * 20 * (1 - std::exp(-t / 2)) - 20 * t, 1e-13);
    }
}

TEST(LinearResistance, ZeroResistanceOrWeightGivesNotANumberAtOnce) {
    const Parameters cases[] = {typed_parameters(0.1, 45, 1, 0, 10), typed_parameters(0.1, 45, 0, 0.1, 10)};
    for (const Parameters& p : cases) {
        LinearResistance s = start_linear_resistance(p);
        const Point p0 = next_point(s);
        EXPECT_TRUE(std::isnan(p0.x));
        EXPECT_TRUE(std::isnan(p0.y));
    }
}

}  // namespace
