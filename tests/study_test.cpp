#include "study/study.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(StudyStep, ALevelThrowWorkedByHand) {
    // Step 0.1, Vo 10, m 1, r 0.1, angle 0: each integrator makes one point
    // below the ground. Linear: (Vo h - (r/m) Vo h^2, -g h^2) = (0.99, -0.1),
    // against the closed form at t = 0.1: (100 (1 - e^-0.01), 1000 (1 -
    // e^-0.01) - 10). Quadratic: (0.9, -0.1). The range of each lies at the
    // launch point, from which the first point is below the ground.
    const StepFigures f = study_step({0, 1, 0.1, 10}, 0.1);
    EXPECT_EQ(f.step, 0.1);
    EXPECT_EQ(f.linear.points, 1);
    EXPECT_NEAR(f.linear.max_deviation, std::hypot(0.99 - 0.9950166250831947, -0.1 + 0.04983374916805339),
                1e-15);
    EXPECT_EQ(f.linear.range, 0);
    EXPECT_EQ(f.linear.reference_range, 0);
    EXPECT_EQ(f.linear.range_error, 0);
    EXPECT_EQ(f.quadratic.points, 1);
    EXPECT_EQ(f.quadratic.range, 0);
    EXPECT_EQ(f.quadratic.reference_range, 0);
}

TEST(StudyStep, RunsTheProgramsIntegratorsToTheirFirstPointBelowTheGround) {
    // The typical run: the program's files hold 10 and 13 Verlet lines,
    // whose ranges trajectory-compare interpolates, from their six-digit
    // text, as 4.65107 and 8.3571.
    const StepFigures f = study_step({45, 1, 0.1, 10}, 0.1);
    EXPECT_EQ(f.quadratic.points, 10);
    EXPECT_EQ(f.linear.points, 13);
    EXPECT_NEAR(f.quadratic.range, 4.65107, 2e-5);
    EXPECT_NEAR(f.linear.range, 8.3571, 2e-5);
    EXPECT_NEAR(f.linear.reference_range, 9.129322443668134, 1e-12);
    // The error of the range, from the file's figures: 8.3571 - 9.1293224.
    EXPECT_NEAR(f.linear.range_error, -0.7722224, 2e-5);
}

TEST(StudyStep, ARunThatReachesThePointCapIsMarkedCut) {
    // The typical flight at step 0.01 takes about 140 points.
    const StepFigures capped = study_step({45, 1, 0.1, 10}, 0.01, 1e-14L, 50);
    EXPECT_TRUE(capped.quadratic.cut);
    EXPECT_TRUE(capped.linear.cut);
    EXPECT_EQ(capped.linear.points, 50);
    const StepFigures whole = study_step({45, 1, 0.1, 10}, 0.01, 1e-14L, 1000);
    EXPECT_FALSE(whole.quadratic.cut);
    EXPECT_FALSE(whole.linear.cut);
}

TEST(StudyStep, TheDeviationFallsWithTheStep) {
    const StepFigures coarse = study_step({45, 1, 0.1, 10}, 0.01);
    const StepFigures fine = study_step({45, 1, 0.1, 10}, 0.001);
    for (const double order :
         {observed_order(0.01, coarse.quadratic.max_deviation, 0.001, fine.quadratic.max_deviation),
          observed_order(0.01, coarse.linear.max_deviation, 0.001, fine.linear.max_deviation)}) {
        EXPECT_GT(order, 0.9);
        EXPECT_LT(order, 1.1);
    }
}

TEST(Orders, OfAKnownPowerLaw) {
    EXPECT_DOUBLE_EQ(observed_order(0.1, 0.04, 0.05, 0.01), 2);
    EXPECT_DOUBLE_EQ(fitted_order({0.1, 0.01, 0.001}, {3e-2, 3e-4, 3e-6}), 2);
    // Pairs that are no positive number are left out.
    EXPECT_DOUBLE_EQ(fitted_order({0.1, 0.05, 0.01, 0.001}, {0.1, 0, std::nan(""), 0.001}), 1);
    EXPECT_TRUE(std::isnan(fitted_order({0.1}, {0.1})));
}

}  // namespace
