/*
 * Steps each model's kernel beside the model itself and demands the same bits at every point
 * compared. A job's numbers become one Parameters, a fold starts each model from it, and a
 * template advances both until they differ, the flight ends or the cap is reached. A refused
 * parameter set reports no difference, so an empty result alone does not show that any point was
 * compared; the running count of refusals, passed by reference through the helpers, tells the two
 * apart.
 */
#include "models/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/flight.h"
#include "domain/methods.h"
#include "models/models.h"

namespace {

// The job tables fill these by position, in the order typed_parameters takes the numbers, so
// swapping two doubles here would change the jobs without a compile error.
struct Job {
    const char* name;
    double step, angle, m, r, Vo;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Job.
void PrintTo(const Job& j, std::ostream* os) { *os << j.name; }

// Each model's points from its kernel and from the model itself, to the
// end of the flight or `max_points`, must be the same bits. Returns what
// differed first ("" when nothing did); `refused` counts the models whose
// kernel did not take the parameter set (they run as the model itself).
template <class Model>
std::string first_difference(const Model& model, std::int64_t max_points, int& refused) {
#if TRAJECTORY_MODEL_KERNELS
    const auto bits = [](double v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // Unlike ==, this matches two NaNs of the same bits and tells 0.0 from -0.0.
    const auto same = [&](double a, double b) { return bits(a) == bits(b); };
    decltype(kernel_for(model)) kernel;
    if (!start_kernel(model, kernel)) {
        ++refused;
        return "";
    }
    Model twin = model;
    for (std::int64_t n = 1; n <= max_points; ++n) {
        const Point k = next_point(kernel);
        const Point t = next_point(twin);
        if (!same(k.x, t.x) || !same(k.y, t.y)) {
            char text[160];
            (void)std::snprintf(text, sizeof text, "point %lld: (%a, %a), the model's (%a, %a)",
                                static_cast<long long>(n), k.x, k.y, t.x, t.y);
            return text;
        }
        // Tested after the comparison, so the point that ends the flight is compared too.
        if (ends_the_flight(t.y)) break;
    }
#else
    (void)model;
    (void)max_points;
    ++refused;
#endif
    return "";
}

// The index must be a compile-time constant for std::get, hence a fold over K and not a loop. A
// mismatch in one model does not stop the next.
template <std::size_t... K>
void expect_kernels_match(const Parameters& p, const std::string& job, std::int64_t max_points, int& refused,
                          std::index_sequence<K...>) {
    (
        [&] {
            const std::string difference =
                first_difference(std::get<K>(model_starts)(p), max_points, refused);
            EXPECT_EQ(difference, "") << "method " << K + 1 << ", job " << job;
        }(),
        ...);
}

void expect_kernels_match(const Job& j, std::int64_t max_points, int& refused) {
    const Parameters p = typed_parameters(j.step, j.angle, j.m, j.r, j.Vo);
    const std::string job = std::to_string(j.step) + " " + std::to_string(j.angle) + " " +
                            std::to_string(j.m) + " " + std::to_string(j.r) + " " + std::to_string(j.Vo);
    expect_kernels_match(p, job, max_points, refused, std::make_index_sequence<method_count>());
}

TEST(ModelKernels, AgreeWithTheModelsAtStartWhereBuilt) {
    EXPECT_EQ(model_kernels_agree(), model_kernels_built);
}

TEST(ModelKernels, TakeOrdinaryJobs) {
    if (!model_kernels_built) GTEST_SKIP() << "built without the kernels";
    int refused = 0;
    expect_kernels_match({"", 0.01, 45, 1, 0.1, 10}, 100, refused);
    EXPECT_EQ(refused, 0);
}

// Jobs that reach the edges of each formula: no resistance, no weight, a
// quotient m/r past the doubles, a weight below the normal doubles, the
// vertical, the level, a throw into the ground, a resistance that pushes.
const Job edge_jobs[] = {
    {"Benchmark", 1e-6, 45, 1, 0.1, 10},
    {"NoResistance", 0.01, 45, 1, 0, 10},
    {"NoWeight", 0.01, 45, 0, 0.1, 10},
    {"QuotientPastTheDoubles", 0.01, 45, 1e300, 1e-300, 10},
    {"SubnormalWeight", 0.01, 45, 4e-320, 0.1, 10},
    {"Vertical", 0.01, 90, 1, 0.1, 10},
    {"Level", 0.01, 0, 1, 0.1, 10},
    {"IntoTheGround", 0.01, -30, 1, 0.1, 10},
    {"PushingResistance", 0.05, 45, 1, -0.05, 10},
    {"HugeStep", 1e300, 45, 1, 0.1, 10},
    {"TinyStep", 1e-300, 45, 1, 0.1, 10},
    {"HeavyAndSlow", 0.002524, 21.1279, 84.33, -0.001154, 4.869},
    {"LightAndFast", 0.003, 15, 0.01, 0.7, 3000},
};

class EdgeJob : public testing::TestWithParam<Job> {};

// The refusals go unchecked here: a kernel may decline an edge job. The cap bounds a flight that
// does not end; at the step of 1e-6 it covers 2 s.
TEST_P(EdgeJob, KernelsGiveTheModelsPointsBitForBit) {
    int refused = 0;
    expect_kernels_match(GetParam(), 2'000'000, refused);
}

INSTANTIATE_TEST_SUITE_P(Kernels, EdgeJob, testing::ValuesIn(edge_jobs),
                         [](const testing::TestParamInfo<Job>& info) {
                             return std::string(info.param.name);
                         });

TEST(ModelKernels, GiveTheModelsPointsOnRandomJobs) {
    std::mt19937_64 random(20261225);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    int refused = 0;
    for (int n = 0; n < 200; ++n) {
        // Braces evaluate left to right, so the draws keep this order. Powers of ten spread the
        // sizes evenly by magnitude: steps run from 0.0001 to 0.1.
        const Job j{"",
                    std::pow(10, uniform(-4, -1)),
                    uniform(-90, 90),
                    std::pow(10, uniform(-3, 3)),
                    uniform(-0.05, 2),
                    std::pow(10, uniform(-1, 3))};
        expect_kernels_match(j, 200'000, refused);
    }
    // Without the kernels every call counts as a refusal, 200 for each model.
    if (model_kernels_built) {
        EXPECT_EQ(refused, 0);
    }
}

}  // namespace
