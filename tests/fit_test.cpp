#include "study/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

TEST(Orders, OfAKnownPowerLaw) {
    EXPECT_DOUBLE_EQ(observed_order(0.1, 0.04, 0.05, 0.01), 2);
    EXPECT_DOUBLE_EQ(fitted_order({0.1, 0.01, 0.001}, {3e-2, 3e-4, 3e-6}), 2);
    // Pairs that are no positive number are left out.
    EXPECT_DOUBLE_EQ(fitted_order({0.1, 0.05, 0.01, 0.001}, {0.1, 0, std::nan(""), 0.001}), 1);
    EXPECT_TRUE(std::isnan(fitted_order({0.1}, {0.1})));
}

// Rows of one method whose deviation at each step is given: long enough
// runs, no note.
std::vector<StepFigures> rows_of(const std::vector<std::pair<double, double>>& step_and_deviation) {
    std::vector<StepFigures> all;
    for (const auto& [step, deviation] : step_and_deviation) {
        MethodFigures m;
        m.variant = {Law::linear, false, false};
        m.points = 100;
        m.max_deviation = deviation;
        all.push_back({step, {m}});
    }
    return all;
}

// A coarse, pre-asymptotic run of five steps falling as step^1.65, then
// the finest three as step^1: the fit takes the finest, not the longest.
TEST(FitOf, TakesTheFinestWindowWhoseOrdersAgreeNotTheLongest) {
    const double joint = std::pow(0.012, 1.65) / 0.012;
    const std::vector<std::pair<double, double>> rows = {
        {0.02, std::pow(0.02, 1.65)},   {0.018, std::pow(0.018, 1.65)}, {0.016, std::pow(0.016, 1.65)},
        {0.014, std::pow(0.014, 1.65)}, {0.012, std::pow(0.012, 1.65)}, {0.006, joint * 0.006},
        {0.003, joint * 0.003},         {0.0015, joint * 0.0015}};
    const Fit fit = fit_of(rows_of(rows), 0);
    EXPECT_NEAR(fit.order, 1, 1e-9);
    EXPECT_EQ(fit.steps, (std::vector<double>{0.012, 0.006, 0.003, 0.0015}));
}

}  // namespace
