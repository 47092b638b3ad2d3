#include "models/verlet.h"

#include <gtest/gtest.h>

namespace {

// Angle 0 makes cos(a) = 1 and sin(a) = 0, so the first steps can be
// worked out exactly: speed 2, step 0.5, m = 1, r = 0.5.
const Parameters level_throw = typed_parameters(0.5, 0, 1, 0.5, 2);

TEST(QuadraticVerlet, FirstPointUsesTheLaunchVelocityAndSpeed) {
    QuadraticVerlet s = start_quadratic_verlet(level_throw);
    const Point p = next_point(s);
    // x3 = 2*0 - (-1) - (r/m) Vn Vxn step^2 = 1 - 0.5*2*2*0.25
    EXPECT_EQ(p.x, 0.5);
    // y3 = -((r/m) Vn Vyn + g) step^2 = -(0 + 10) * 0.25
    EXPECT_EQ(p.y, -2.5);
}

TEST(QuadraticVerlet, SecondPointUsesTheCentralDifference) {
    QuadraticVerlet s = start_quadratic_verlet(level_throw);
    next_point(s);
    const Point p = next_point(s);
    // Vxn = (0.5 - (-1)) / 1 = 1.5, Vyn = (-2.5 - 0) / 1 = -2.5, Vn = sqrt(8.5)
    const double Vn = std::sqrt(8.5);
    EXPECT_DOUBLE_EQ(p.x, 2 * 0.5 - 0 - 0.5 * Vn * 1.5 * 0.25);
    EXPECT_DOUBLE_EQ(p.y, 2 * -2.5 - 0 - (0.5 * Vn * -2.5 + 10) * 0.25);
}

TEST(LinearVerlet, FirstPointMatchesItsClosedExpression) {
    LinearVerlet s = start_linear_verlet(level_throw);
    const Point p = next_point(s);
    // (Vo cos a step - (r/m) Vo cos a step^2, Vo sin a step - ((r/m) Vo sin a + g) step^2)
    EXPECT_EQ(p.x, 2 * 0.5 - 0.5 * 2 * 0.25);
    EXPECT_EQ(p.y, -10 * 0.25);
    const Point q = next_point(s);
    // Vxn2 = (0.75 - (-1)) / 1 = 1.75, Vyn2 = -2.5
    EXPECT_EQ(q.x, 2 * 0.75 - 0 - 0.5 * 1.75 * 0.25);
    EXPECT_EQ(q.y, 2 * -2.5 - 0 - (0.5 * -2.5 + 10) * 0.25);
}

TEST(Verlet, WithoutResistanceBothReduceToTheSameRecurrence) {
    Parameters p = level_throw;
    p.r = 0;
    QuadraticVerlet q = start_quadratic_verlet(p);
    LinearVerlet l = start_linear_verlet(p);
    double x1 = -1, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < 10; ++n) {
        const double x3 = 2 * x2 - x1;
        const double y3 = 2 * y2 - y1 - 10 * 0.25;
        const Point pq = next_point(q);
        const Point pl = next_point(l);
        EXPECT_EQ(pq.x, x3);
        EXPECT_EQ(pq.y, y3);
        EXPECT_EQ(pl.x, x3);
        EXPECT_EQ(pl.y, y3);
        x1 = x2, x2 = x3, y1 = y2, y2 = y3;
    }
}

}  // namespace
