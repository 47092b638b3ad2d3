// The table of integrators: each row's formal order is what the study
// fits on three jobs, under both laws; each row's stability limit is
// where its step function starts to grow a decaying velocity; and the
// table is all a new integrator needs (names, styles and the studied list
// follow from its rows).
#include "study/integrators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "study/fit.h"
#include "study/integrator_run.h"
#include "study/richardson.h"
#include "study/study.h"
#include "study/variants.h"

namespace {

struct OrderJob {
    const char* name;
    Launch launch;  // cppcheck-suppress unusedStructMember
};

const OrderJob order_jobs[] = {
    {"Default", {45, 1, 0.1, 10}},
    {"SteepHeavyFast", {70, 3, 0.2, 30}},
    {"FlatLightSlow", {20, 0.5, 0.05, 5}},
};

void PrintTo(const OrderJob& j, std::ostream* out) { *out << j.name; }

class IntegratorOrder : public testing::TestWithParam<OrderJob> {};

// Every classic row under each law, over the study's own steps: the fit
// lands within 0.15 of the row's formal order.
TEST_P(IntegratorOrder, IsTheFormalOrderUnderEachLaw) {
    const std::vector<Variant> studied = studied_methods(with_classic);
    std::vector<StepFigures> all;
    for (const double step : {0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005}) {
        all.push_back(study_step(GetParam().launch, step, studied));  // cppcheck-suppress useStlAlgorithm
    }
    for (std::size_t m = 0; m < studied.size(); ++m) {
        const Fit fit = fit_of(all, m);
        EXPECT_NEAR(fit.order, own_order(studied[m]), 0.15) << method_name(studied[m]);
        EXPECT_GE(fit.steps.size(), 3U) << method_name(studied[m]);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, IntegratorOrder, testing::ValuesIn(order_jobs),
                         [](const testing::TestParamInfo<OrderJob>& info) {
                             return std::string(info.param.name);
                         });

// A velocity decaying at the rate r/m (no gravity, the linear law), a
// thousand steps of h (r/m) just inside and just outside the row's limit:
// inside it shrinks, outside it grows.
TEST(IntegratorStability, EachFixedStepRowsLimitIsWhereItsStepStartsToGrow) {
    for (const Integrator& row : integrators) {
        if (row.stepping != Stepping::fixed) continue;
        for (const auto& [factor, grows] : {std::pair{0.98, false}, std::pair{1.02, true}}) {
            Body<double> b{0, 0, 1, 0};
            const Pull<double> pull{Law::linear, 1, 0};
            for (int k = 0; k < 1000; ++k) row.step(b, pull, row.linear_stability * factor);
            EXPECT_EQ(std::fabs(b.vx) > 1, grows) << row.name << " at " << factor << " of its limit";
        }
    }
}

// The study notes a row unstable past its limit on h (r/m) F: F = 1 for
// the linear law, the speed for the quadratic, whose limit is half.
TEST(IntegratorStability, TheStudyNotesARunPastItsRowsLimitUnderEachLaw) {
    for (std::size_t k = 0; k < integrator_count; ++k) {
        if (integrators[k].stepping != Stepping::fixed) continue;
        for (const Law law : {Law::linear, Law::quadratic}) {
            const Variant v = table_row(law, k);
            const double limit = integrators[k].linear_stability / (law == Law::quadratic ? 2 : 1);
            EXPECT_EQ(stability_limit(v), limit) << method_name(v);
            // r/m = 0.5 and speed 1: h (r/m) F = h / 2.
            for (const auto& [factor, unstable] : {std::pair{0.99, false}, std::pair{1.01, true}}) {
                const StepFigures f = study_step({45, 1, 0.5, 1}, 2 * limit * factor, {v});
                EXPECT_EQ(f.methods[0].unstable, unstable) << method_name(v) << " at " << factor;
            }
        }
    }
}

// What follows from the rows alone: each row studied under each law, with
// a name of its own; its step functions where it steps by itself.
TEST(IntegratorTable, EveryRowIsStudiedUnderEachLawWithANameOfItsOwn) {
    const std::vector<Variant> studied = studied_methods(every_method);
    std::set<std::string> names;
    for (const Variant v : studied) names.insert(method_name(v));
    EXPECT_EQ(names.size(), studied.size());
    EXPECT_EQ(studied.size(), 2 * (5 + integrator_count - 1));
    for (std::size_t k = 0; k < integrator_count; ++k) {
        const Integrator& row = integrators[k];
        EXPECT_GT(row.order, 0) << row.name;
        EXPECT_EQ(row.step != nullptr, row.stepping == Stepping::fixed) << row.name;
        EXPECT_EQ(row.wide_step != nullptr, row.stepping == Stepping::fixed) << row.name;
        if (k == position_verlet) continue;
        for (const Law law : {Law::quadratic, Law::linear}) {
            const Variant v = table_row(law, row.name);
            EXPECT_EQ(std::string(method_name(v)), std::string(row.name) + "-" + law_name(law));
            EXPECT_EQ(own_order(v), row.order);
        }
    }
    // The program's two, and nothing else, without the flags.
    EXPECT_EQ(studied_methods(program_integrators).size(), 2U);
}

// A row's work is what its step function evaluates, counted as it runs:
// each fixed-step row the evaluations its construction needs a step, the
// program's Verlet one, the adaptive row at least the six of a first
// Dormand-Prince step. A step function of these that evaluates the law
// once more than its method needs is found here.
TEST(IntegratorWork, EachRowsEvaluationsAreCountedAsItsMethodNeedsThem) {
    const struct {
        const char* name;
        int per_step;
    } needs[] = {{"verlet", 1}, {"euler", 1}, {"symplectic-euler", 1}, {"velocity-verlet", 2}, {"rk4", 4}};
    const Parameters p = typed_parameters(0.01, 45, 1, 0.1, 10);
    for (const Law law : {Law::quadratic, Law::linear}) {
        for (const auto& need : needs) {
            IntegratorRun<double> run = start_run<double>(p, table_row(law, need.name));
            for (int k = 1; k <= 50; ++k) (void)next_point(run, k * 0.01L);
            EXPECT_EQ(evaluations_of(run), 50 * need.per_step) << need.name << " " << law_name(law);
        }
        IntegratorRun<double> adaptive = start_run<double>(p, table_row(law, "dopri5"));
        for (int k = 1; k <= 50; ++k) (void)next_point(adaptive, k * 0.01L);
        EXPECT_GT(evaluations_of(adaptive), 6) << law_name(law);
    }
    // A row not named here is held, as every row is, by the study's work
    // table (study_program_test.cpp): a whole number of evaluations a
    // point, the same at every step.
}

// No two rows are the same method: on two jobs under the two laws, every
// two rows' points part somewhere. (Under the linear law alone every
// two-stage second-order Runge-Kutta is one method, as its amplification
// is 1 + z + z^2/2: only the quadratic law tells them apart.)
TEST(IntegratorTable, NoTwoRowsGiveTheSamePoints) {
    std::vector<std::vector<double>> paths(integrator_count);
    for (const Launch launch : {Launch{45, 1, 0.1, 10}, Launch{70, 3, 0.2, 30}}) {
        const Parameters p = parameters_at(launch, 0.05);
        for (const Law law : {Law::quadratic, Law::linear}) {
            for (std::size_t k = 0; k < integrator_count; ++k) {
                IntegratorRun<double> run = start_run<double>(p, table_row(law, k));
                for (int n = 1; n <= 10; ++n) {
                    const PointIn<double> at = next_point(run, n * 0.05L);
                    paths[k].push_back(at.x);
                    paths[k].push_back(at.y);
                }
            }
        }
    }
    for (std::size_t a = 0; a < integrator_count; ++a) {
        for (std::size_t b = a + 1; b < integrator_count; ++b) {
            EXPECT_NE(paths[a], paths[b]) << integrators[a].name << " and " << integrators[b].name
                                          << " give the same points under both laws";
        }
    }
}

// Rows are known by their names: every name finds its own row.
TEST(IntegratorTable, EveryRowIsFoundByItsName) {
    for (std::size_t k = 0; k < integrator_count; ++k) EXPECT_EQ(integrator_named(integrators[k].name), k);
    EXPECT_EQ(integrator_named("no-such-row"), integrator_count);
    EXPECT_STREQ(integrators[position_verlet].name, "verlet");
}

// The adaptive row is stepped by its tolerance: a finer step asks for a
// tighter one, never past what a double can meet.
TEST(AdaptiveTolerance, IsTheStepToTheFifthDownTo1e14) {
    EXPECT_DOUBLE_EQ(adaptive_tolerance(0.1), 1e-5);
    EXPECT_DOUBLE_EQ(adaptive_tolerance(0.01), 1e-10);
    EXPECT_EQ(adaptive_tolerance(1e-4), 1e-14);
}

}  // namespace
