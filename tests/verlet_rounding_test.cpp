#include "study/verlet_rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Job {
    const char* name;
    double step, angle, m, r, Vo;
};

// Flights whose rounding differs in kind: the typical one at a coarse and a
// fine step, a vertical throw (its speed goes through 0 at the top), a
// stiff quadratic law near its stability limit, no resistance, and a
// flight of a millimetre.
const Job jobs[] = {
    {"Typical", 1e-4, 45, 1, 0.1, 10},    {"TypicalFine", 1e-5, 45, 1, 0.1, 10},
    {"Vertical", 1e-4, 90, 1, 0.1, 10},   {"Stiff", 0.004, 45, 1, 1, 100},
    {"NoResistance", 1e-4, 30, 1, 0, 10}, {"Millimetre", 1e-5, 45, 1, 0.1, 0.1},
};

const Variant forms[] = {
    {Law::quadratic, false, false},  {Law::quadratic, true, false},      {Law::quadratic, false, true},
    {Law::quadratic, true, true},    {Law::quadratic, true, true, true}, {Law::linear, false, false},
    {Law::linear, true, false},      {Law::linear, false, true},         {Law::linear, true, true},
    {Law::linear, true, true, true},
};

struct Case {
    Job job;
    Variant variant;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.job.name << ' ' << method_name(c.variant);
}

class CarriedRounding : public ::testing::TestWithParam<Case> {};

long double distance(PointIn<double> a, PointIn<long double> b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The run with its rounding carried, beside the same run in long double:
// the carried point without rounding stays with the long-double run to
// within a hundredth of what rounding moved the double run, all the way
// down. (Left out, the speed's difference, a rounding of the summed form or
// the start's difference moves it by more; the velocity estimate's own
// rounding moves it by less than the long-double run's own error.)
TEST_P(CarriedRounding, FollowsTheRunInLongDouble) {
    const Case c = GetParam();
    const Parameters p = typed_parameters(c.job.step, c.job.angle, c.job.m, c.job.r, c.job.Vo);
    VariantVerlet<double> run = start_variant<double>(p, c.variant);
    VariantVerlet<long double> wide = start_variant<long double>(p, c.variant);
    VerletRounding rounding = rounding_at_start(p, run);
    long double rounded_away = 0;  // the double run from the long-double one
    long double carried_off = 0;   // the carried point from the long-double one
    for (int k = 0; k < 400000; ++k) {
        const PointIn<double> point = next_point(run, rounding);
        const PointIn<long double> exact = next_point(wide);
        rounded_away = std::max(rounded_away, distance(point, exact));
        // (The carried point in long double: to the nearest double it would
        // be as far off as a summed form's rounding.)
        const long double x = static_cast<long double>(point.x) + rounding.x;
        const long double y = static_cast<long double>(point.y) + rounding.y;
        carried_off = std::max(carried_off, std::hypot(x - exact.x, y - exact.y));
        if (exact.y < 0 && point.y < 0) break;
    }
    ASSERT_GT(rounded_away, 0);
    EXPECT_LT(carried_off, rounded_away / 100)
        << "rounding moved the run " << static_cast<double>(rounded_away);
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Job& job : jobs) {
        std::transform(std::begin(forms), std::end(forms), std::back_inserter(cases), [&](const Variant& v) {
            return Case{job, v};
        });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryForm, CarriedRounding, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name =
                                 std::string(info.param.job.name) + "_" + method_name(info.param.variant);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// What a step's stores lost is exactly what they rounded away: the same
// step in long double from the same state keeps it. (The summed form adds
// its stored difference to the position, so only that difference is held
// here, and the velocity estimate, formed from the stored position, is
// held by the carry above.)
TEST(StoreRoundings, AreWhatTheStoresRoundedAway) {
    const Parameters p = typed_parameters(1e-3, 45, 1, 0.1, 10);
    for (const Variant& v : forms) {
        VariantVerlet<double> run = start_variant<double>(p, v);
        for (int k = 0; k < 100; ++k) next_point(run);
        VariantVerlet<long double> same = start_variant<long double>(p, v);
        same.x1 = run.x1, same.y1 = run.y1, same.x2 = run.x2, same.y2 = run.y2;
        same.Vx = run.Vx, same.Vy = run.Vy, same.F = run.F, same.dx = run.dx, same.dy = run.dy;
        StoreRoundings lost{};
        const PointIn<double> point = next_point(run, lost);
        const PointIn<long double> wide = next_point(same);
        if (v.summed) {
            EXPECT_EQ(run.dx + static_cast<long double>(lost.dx), same.dx) << method_name(v);
            EXPECT_EQ(run.dy + static_cast<long double>(lost.dy), same.dy) << method_name(v);
            continue;
        }
        EXPECT_EQ(point.x + static_cast<long double>(lost.x), wide.x) << method_name(v);
        EXPECT_EQ(point.y + static_cast<long double>(lost.y), wide.y) << method_name(v);
        EXPECT_NE(lost.x, 0) << method_name(v);
        if (v.law == Law::quadratic) {
            // sqrt(S) = F + lost / (2 F), to first order in the small lost
            // and to the rounding of S in long double.
            const long double speed_squared =
                static_cast<long double>(run.Vx) * run.Vx + static_cast<long double>(run.Vy) * run.Vy;
            EXPECT_NEAR(static_cast<double>(std::sqrt(speed_squared) - run.F),
                        lost.speed_squared / (2 * run.F),
                        static_cast<double>(std::ldexp(speed_squared, -62) / run.F))
                << method_name(v);
        }
    }
}

}  // namespace
