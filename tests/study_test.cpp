#include "study/study.h"

#include "study/fit.h"
#include "study/notes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const std::vector<Variant> programs_two = studied_methods(program_integrators);
const std::vector<Variant> all_eight = studied_methods(with_variants);

const MethodFigures& quadratic_of(const StepFigures& f) { return f.methods.at(0); }
const MethodFigures& linear_of(const StepFigures& f) { return f.methods.at(1); }

TEST(StudyStep, ALevelThrowWorkedByHand) {
    // Step 0.1, Vo 10, m 1, r 0.1, angle 0: each integrator makes one point
    // below the ground. Linear: (Vo h - (r/m) Vo h^2, -g h^2) = (0.99, -0.1),
    // against the closed form at t = 0.1: (100 (1 - e^-0.01), 1000 (1 -
    // e^-0.01) - 10). Quadratic: (0.9, -0.1). The range of each lies at the
    // launch point, from which the first point is below the ground.
    const StepFigures s = study_step({0, 1, 0.1, 10}, 0.1, programs_two);
    const MethodFigures& linear = linear_of(s);
    const MethodFigures& quadratic = quadratic_of(s);
    EXPECT_EQ(s.step, 0.1);
    EXPECT_EQ(linear.points, 1);
    EXPECT_NEAR(linear.max_deviation, std::hypot(0.99 - 0.9950166250831947, -0.1 + 0.04983374916805339),
                1e-15);
    EXPECT_EQ(linear.range, 0);
    EXPECT_EQ(linear.reference_range, 0);
    EXPECT_EQ(linear.range_error, 0);
    EXPECT_EQ(quadratic.points, 1);
    EXPECT_EQ(quadratic.range, 0);
    EXPECT_EQ(quadratic.reference_range, 0);
    // The reference never rises: apex 0, landed at 0. The run's highest
    // point is its only one, and it lands at the launch point, at time 0.
    for (const MethodFigures* m : {&linear, &quadratic}) {
        EXPECT_DOUBLE_EQ(m->apex_error, -0.1);
        EXPECT_EQ(m->flight_time_error, 0);
        EXPECT_EQ(note_of(*m), "one point");
    }
}

TEST(StudyStep, RunsTheProgramsIntegratorsToTheirFirstPointBelowTheGround) {
    // The typical run: the program's files hold 10 and 13 Verlet lines,
    // whose ranges trajectory-compare interpolates, from their six-digit
    // text, as 4.65107 and 8.3571.
    const StepFigures f = study_step({45, 1, 0.1, 10}, 0.1, programs_two);
    EXPECT_EQ(quadratic_of(f).points, 10);
    EXPECT_EQ(linear_of(f).points, 13);
    EXPECT_NEAR(quadratic_of(f).range, 4.65107, 2e-5);
    EXPECT_NEAR(linear_of(f).range, 8.3571, 2e-5);
    EXPECT_NEAR(linear_of(f).reference_range, 9.129322443668134, 1e-12);
    // The error of the range, from the file's figures: 8.3571 - 9.1293224.
    EXPECT_NEAR(linear_of(f).range_error, -0.7722224, 2e-5);
    EXPECT_EQ(note_of(linear_of(f)), "");
}

TEST(StudyStep, ARunThatReachesThePointCapIsMarkedCut) {
    // The typical flight at step 0.01 takes about 140 points.
    const StepFigures capped = study_step({45, 1, 0.1, 10}, 0.01, programs_two, 1e-14L, 50);
    EXPECT_TRUE(quadratic_of(capped).cut);
    EXPECT_TRUE(linear_of(capped).cut);
    EXPECT_EQ(linear_of(capped).points, 50);
    EXPECT_EQ(note_of(linear_of(capped)), "cut at 50 points");
    const StepFigures whole = study_step({45, 1, 0.1, 10}, 0.01, programs_two, 1e-14L, 1000);
    EXPECT_FALSE(quadratic_of(whole).cut);
    EXPECT_FALSE(linear_of(whole).cut);
}

TEST(StudyStep, ARunSetByRoundingIsNoted) {
    // At step 5e-5 the second-order variant's error from the step (about
    // 5e-10) is barely above what rounding makes of its 27,600 points: the
    // same run in long double is about 0.4 of its deviation away. The
    // program's integrator is far above its rounding, and so is the
    // variant at step 2e-4 (0.004 of its deviation).
    const StepFigures f =
        study_step({45, 1, 0.1, 10}, 5e-5, {{Law::linear, true, true}, {Law::linear, false, false}});
    EXPECT_EQ(note_of(f.methods[0]), "rounding (max deviation)");
    EXPECT_EQ(note_of(f.methods[1]), "");
    const StepFigures coarse = study_step({45, 1, 0.1, 10}, 2e-4, {{Law::linear, true, true}});
    EXPECT_EQ(note_of(coarse.methods[0]), "");
}

// Carried as the step difference, the second-order variant keeps its
// error from the step and loses what rounding adds up: at step 1e-6 its
// double run stays within 1e-11 of its long-double twin, where the form
// as written strays 1e-9 and more (the distance grows as steps^1.5 for
// the one, as the points for the other).
TEST(StudyStep, TheSummedFormCuresTheRounding) {
    const std::vector<Variant> both_forms = {{Law::linear, true, true},
                                             {Law::linear, true, true, true},
                                             {Law::quadratic, true, true},
                                             {Law::quadratic, true, true, true}};
    const StepFigures fine = study_step({45, 1, 0.1, 10}, 1e-6, both_forms);
    for (const std::size_t written : {0U, 2U}) {
        const MethodFigures& as_written = fine.methods[written];
        const MethodFigures& summed = fine.methods[written + 1];
        EXPECT_GT(as_written.rounding_distance, 1e-9) << method_name(as_written.variant);
        EXPECT_LT(summed.rounding_distance, 1e-11) << method_name(summed.variant);
        EXPECT_LT(summed.rounding_distance, as_written.rounding_distance / 100)
            << method_name(summed.variant);
    }
    // Where rounding is far below the step's error the two are one method:
    // apart by what the written form's rounding makes (1e-13 here), a
    // millionth of the error.
    const StepFigures coarse = study_step({45, 1, 0.1, 10}, 0.01, both_forms);
    for (const std::size_t written : {0U, 2U}) {
        EXPECT_NEAR(coarse.methods[written + 1].max_deviation, coarse.methods[written].max_deviation, 1e-12);
        EXPECT_EQ(coarse.methods[written + 1].points, coarse.methods[written].points);
    }
}

TEST(StudyStep, ATwoPointRunIsNoted) {
    // Straight up at 10 with step 1: 10 - 10 = 0 is still at the ground,
    // the second point below it.
    const StepFigures f = study_step({90, 1, 0, 10}, 1, programs_two);
    EXPECT_EQ(linear_of(f).points, 2);
    EXPECT_EQ(note_of(linear_of(f)), "two points");
}

TEST(StudyStep, WithoutResistanceTheLaunchAccelerationMakesTheParabolaExact) {
    // Position Verlet is exact on a parabola once it starts on it: the
    // start and both variants are the parabola to rounding, at any step;
    // the program's integrators are not.
    for (const double step : {0.1, 0.01, 0.001}) {
        const StepFigures f = study_step({30, 1, 0, 10}, step, all_eight);
        for (const MethodFigures& m : f.methods) {
            if (m.variant.start) {
                // Rounding alone: a few units in the last place of 10, times
                // the square of the number of points at most.
                EXPECT_LT(m.max_deviation, 1e-9) << method_name(m.variant) << " at " << step;
                EXPECT_LT(std::fabs(m.apex_error), 1e-9) << method_name(m.variant) << " at " << step;
            } else {
                EXPECT_GT(m.max_deviation, step) << method_name(m.variant) << " at " << step;
            }
        }
    }
}

TEST(StudyStep, OnlyBothChangesTogetherMakeTheIntegratorsSecondOrder) {
    const std::vector<double> steps = {0.01, 0.005, 0.002, 0.001};
    std::vector<std::vector<double>> deviations(all_eight.size());
    for (const double step : steps) {
        const StepFigures f = study_step({45, 1, 0.1, 10}, step, all_eight);
        for (std::size_t k = 0; k < all_eight.size(); ++k)
            deviations[k].push_back(f.methods[k].max_deviation);
    }
    for (std::size_t k = 0; k < all_eight.size(); ++k) {
        const double expected = all_eight[k].start && all_eight[k].velocity ? 2 : 1;
        EXPECT_NEAR(fitted_order(steps, deviations[k]), expected, 0.05) << method_name(all_eight[k]);
    }
}

TEST(StudyStep, TheApexAndTheFlightTimeOfAFineRunAreTheReferences) {
    // Step 1e-4 on the typical flight: the program's integrators are off by
    // about (step) in apex and flight time, the second-order ones by
    // about step^2.
    const StepFigures f = study_step({45, 1, 0.1, 10}, 1e-4, all_eight);
    for (const MethodFigures& m : f.methods) {
        const double bound = m.variant.start && m.variant.velocity ? 1e-7 : 1e-3;
        EXPECT_LT(std::fabs(m.apex_error), bound) << method_name(m.variant);
        EXPECT_LT(std::fabs(m.flight_time_error), bound) << method_name(m.variant);
        EXPECT_GT(std::fabs(m.apex_error), bound / 1000) << method_name(m.variant);
    }
}

TEST(Apex, IsTheVertexOfTheParabolaThroughTheHighestPoint) {
    // Heights 0, 1, 0 one step apart: y = 1 - s^2, vertex 1. Heights
    // 0, 3, 2: y = 3 + s - 2 s^2, vertex at s = 1/4, 3 + 1/8.
    EXPECT_DOUBLE_EQ(vertex_height(0, 1, 0), 1);
    EXPECT_DOUBLE_EQ(vertex_height(0, 3, 2), 3.125);
    EXPECT_DOUBLE_EQ(vertex_height(2, 3, 0), 3.125);
    // Not bending down around the middle: the middle height itself.
    EXPECT_DOUBLE_EQ(vertex_height(1, 1, 1), 1);
    EXPECT_DOUBLE_EQ(vertex_height(0, -1, -3), -1);
}

TEST(StudyStep, TheDeviationFallsWithTheStep) {
    const StepFigures coarse = study_step({45, 1, 0.1, 10}, 0.01, programs_two);
    const StepFigures fine = study_step({45, 1, 0.1, 10}, 0.001, programs_two);
    for (const double order :
         {observed_order(0.01, quadratic_of(coarse).max_deviation, 0.001, quadratic_of(fine).max_deviation),
          observed_order(0.01, linear_of(coarse).max_deviation, 0.001, linear_of(fine).max_deviation)}) {
        EXPECT_GT(order, 0.9);
        EXPECT_LT(order, 1.1);
    }
}

// The landing rule's share is the reference's own: it is known wherever
// the reference has the instants, after a run of one point too, however
// long the reference goes on after it.
TEST(StudyStep, TheLandingRulesShareIsKnownAfterARunOfOnePoint) {
    const StepFigures f = study_step({45, 0.01, 0.5, 10}, 0.05, programs_two);
    for (const MethodFigures& m : f.methods) {
        EXPECT_EQ(m.points, 1) << method_name(m.variant);
        EXPECT_TRUE(std::isfinite(m.range_rule_error)) << method_name(m.variant);
        EXPECT_TRUE(std::isfinite(m.flight_time_rule_error)) << method_name(m.variant);
        EXPECT_LT(std::fabs(m.range_rule_error), 1e-3) << method_name(m.variant);
    }
}

}  // namespace

namespace {

// The reference's own error is measured, not assumed: against the same
// law to a thousandth of its tolerance. On a vertical throw Dormand-Prince
// at 0.002 is within a tenth of it (its deviation shows 7.2e-13 where it is
// truly 3.0e-13, reference_accuracy_test.cpp) and says "reference"; on the
// typical job RK4 at 0.001, at 2.9e-13, is far above it and says nothing;
// the linear law's closed form has no error to speak of.
TEST(ReferenceNote, MarksARowWithinATenthOfTheReferencesOwnError) {
    const Variant dopri5_quadratic = table_row(Law::quadratic, "dopri5");
    const MethodFigures vertical = study_step({90, 1, 0.1, 10}, 0.002, {dopri5_quadratic}).methods[0];
    EXPECT_TRUE(vertical.reference_limited);
    EXPECT_NE(note_of(vertical).find("reference"), std::string::npos) << note_of(vertical);
    EXPECT_TRUE(deviation_noted(vertical));
    const Variant rk4_quadratic = table_row(Law::quadratic, "rk4");
    const MethodFigures typical = study_step({45, 1, 0.1, 10}, 0.001, {rk4_quadratic}).methods[0];
    EXPECT_FALSE(typical.reference_limited) << typical.max_deviation;
    const MethodFigures linear =
        study_step({45, 1, 0.1, 10}, 0.001, {table_row(Law::linear, "rk4")}).methods[0];
    EXPECT_LT(linear.max_deviation, 1e-13);
    EXPECT_FALSE(linear.reference_limited);
}

}  // namespace

namespace {

// The quadratic law's stability is judged on h (r/m) times the largest
// speed the flight meets, which is its launch speed: with r > 0 the
// energy only falls, and every point above the ground moves slower than
// the launch. On 45 1 0.01 1000 the velocity form's limit of 0.5 is met
// at step 0.05 and not at 0.049999; the plain form's 1 at neither.
TEST(StabilityNote, IsMetWhereTheLaunchSpeedReachesTheFormsLimit) {
    const Launch fast{45, 1, 0.01, 1000};
    const Variant velocity = verlet_form(Law::quadratic, VerletForm::velocity);
    const Variant plain = verlet_form(Law::quadratic, VerletForm::plain);
    EXPECT_TRUE(study_step(fast, 0.05, {velocity}).methods[0].unstable);
    EXPECT_FALSE(study_step(fast, 0.049999, {velocity}).methods[0].unstable);
    EXPECT_FALSE(study_step(fast, 0.05, {plain}).methods[0].unstable);
    EXPECT_NE(note_of(study_step(fast, 0.05, {velocity}).methods[0]).find("unstable"), std::string::npos);
}

}  // namespace
