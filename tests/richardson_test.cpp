#include "study/richardson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "study/study.h"

namespace {

// Q(h) = 3 + 0.5 h^1.5 at h = 0.4, 0.2, 0.1: the order 1.5 and the
// value 3 come back to rounding. For a method of that order the steps
// are in its asymptotic range and the GCI is Roache's 1.25; for one of
// order 1 the observed order is too far off to trust: factor 3 and the
// method's own order.
TEST(Richardson, RecoversAKnownPowerLaw) {
    const auto q = [](double h) { return 3 + 0.5 * std::pow(h, 1.5); };
    const double e_fine = std::fabs((q(0.1) - q(0.2)) / q(0.1));
    const RichardsonEstimate e = richardson(q(0.4), q(0.2), q(0.1), 1.5);
    EXPECT_NEAR(e.order, 1.5, 1e-12);
    EXPECT_NEAR(e.extrapolated, 3, 1e-12);
    EXPECT_TRUE(e.asymptotic);
    EXPECT_NEAR(e.gci, 1.25 * e_fine / (std::exp2(1.5) - 1), 1e-15);
    const RichardsonEstimate first_order = richardson(q(0.4), q(0.2), q(0.1), 1);
    EXPECT_FALSE(first_order.asymptotic);
    EXPECT_NEAR(first_order.gci, 3 * e_fine / (std::exp2(1) - 1), 1e-15);
    // An observed order a little above the method's own is trusted only
    // up to it: Q(h) = 3 + h^2.1 for a second-order method.
    const auto r = [](double h) { return 3 + std::pow(h, 2.1); };
    const RichardsonEstimate above = richardson(r(0.4), r(0.2), r(0.1), 2);
    EXPECT_TRUE(above.asymptotic);
    EXPECT_NEAR(above.gci, 1.25 * std::fabs((r(0.1) - r(0.2)) / r(0.1)) / (std::exp2(2) - 1), 1e-15);
    // No monotone convergence, no estimate.
    EXPECT_TRUE(std::isnan(richardson(1, 2, 1, 1).order));
    EXPECT_TRUE(std::isnan(richardson(1, 1, 1, 1).order));
    EXPECT_EQ(richardson_triple({0.1, 0.05, 0.02, 0.025, 0.0125}), (std::array<std::size_t, 3>{1, 3, 4}));
    EXPECT_FALSE(richardson_triple({0.1, 0.05, 0.02}));
}

// On a landing quantity: linear-both's range at 0.004, 0.002, 0.001 falls
// as step^2 once the landing rule's share is out (with it in, the
// observed order is near 3), and lands on the reference's range.
TEST(Richardson, OnALandingQuantityTheRulesShareIsTakenOutFirst) {
    const Variant both = verlet_form(Law::linear, VerletForm::both);
    const std::vector<MethodFigures> rows = {study_step({45, 1, 0.1, 10}, 0.004, {both}).methods[0],
                                             study_step({45, 1, 0.1, 10}, 0.002, {both}).methods[0],
                                             study_step({45, 1, 0.1, 10}, 0.001, {both}).methods[0]};
    const EstimatedQuantity& range = estimated_quantities[0];
    ASSERT_STREQ(range.name, "range");
    const RichardsonEstimate raw = richardson(rows[0].range, rows[1].range, rows[2].range, 2);
    const RichardsonEstimate path = richardson(
        estimated_value(rows[0], range), estimated_value(rows[1], range), estimated_value(rows[2], range), 2);
    EXPECT_GT(raw.order, 2.5);
    EXPECT_FALSE(raw.asymptotic);
    EXPECT_NEAR(path.order, 2, 0.05);
    EXPECT_TRUE(path.asymptotic);
    EXPECT_NEAR(path.extrapolated, rows[2].reference_range, 1e-8);
}

// On the apex, the vertex rule's share: RK4 under quadratic resistance
// on a steep fast throw at 0.004, 0.002, 0.001. With the share in, the
// finest apex is off by more than the GCI says and the observed order is
// not the method's; with it out, the order is RK4's and the GCI covers
// how far the path's finest apex is from the reference.
TEST(Richardson, OnTheApexTheVertexRulesShareIsTakenOutFirst) {
    const Variant rk4 = table_row(Law::quadratic, "rk4");
    const std::vector<MethodFigures> rows = {study_step({30, 2, 0.5, 20}, 0.004, {rk4}).methods[0],
                                             study_step({30, 2, 0.5, 20}, 0.002, {rk4}).methods[0],
                                             study_step({30, 2, 0.5, 20}, 0.001, {rk4}).methods[0]};
    const EstimatedQuantity& apex = estimated_quantities[1];
    ASSERT_STREQ(apex.name, "apex");
    const RichardsonEstimate raw = richardson(rows[0].apex, rows[1].apex, rows[2].apex, 4);
    const double raw_off = std::fabs(rows[2].apex - rows[2].reference_apex) / rows[2].reference_apex;
    EXPECT_FALSE(raw.asymptotic) << raw.order;
    EXPECT_GT(raw_off, raw.gci);
    const RichardsonEstimate path = richardson(estimated_value(rows[0], apex), estimated_value(rows[1], apex),
                                               estimated_value(rows[2], apex), 4);
    EXPECT_NEAR(path.order, 4, 0.1);
    EXPECT_TRUE(path.asymptotic);
    const double path_off =
        std::fabs(estimated_value(rows[2], apex) - rows[2].reference_apex) / rows[2].reference_apex;
    EXPECT_LE(path_off, path.gci);
}

}  // namespace
