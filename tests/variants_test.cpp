#include "study/variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "models/verlet.h"

namespace {

// Angle 0 makes cos(a) = 1 and sin(a) = 0: step 0.5, speed 2, m = 1,
// r = 0.5 give first points that can be worked out by hand, most of them
// exactly.
const Parameters level_throw = typed_parameters(0.5, 0, 1, 0.5, 2);

struct HandWorked {
    const char* name;
    Variant variant;
    double x1, y1, x2, y2;  // the first two points
};

// v0 = (2, 0), step^2 = 0.25. Quadratic: a(v) = -(0.5 |v| v) - (0, 10), so
// a(v0) = (-2, -10); linear: a(v) = -0.5 v - (0, 10), a(v0) = (-1, -10).
// p(-1) is (-1, 0), or (-1, 0) + a(v0) step^2 / 2 with the launch
// acceleration; the second point's velocity is (p1 - p(-1)) / 1, or
// 3 p1 - 4 p0 + p(-1) with the second-order estimate.
const HandWorked hand_worked[] = {
    // p(-1) = (-1, 0), v1 = (1.5, -2.5), |v1| = sqrt(8.5)
    {"QuadraticPlain",
     {Law::quadratic, false, false},
     0.5,
     -2.5,
     1 - 0.5 * std::sqrt(8.5) * 1.5 * 0.25,
     -5 - (0.5 * std::sqrt(8.5) * -2.5 + 10) * 0.25},
    // p(-1) = (-1.25, -1.25), p1 = (0.75, -1.25), v1 = (2, 0): a(v1) = a(v0)
    {"QuadraticStart", {Law::quadratic, true, false}, 0.75, -1.25, 1.0, -5.0},
    // v1 = (1.5 - 1, -7.5) = (0.5, -7.5), |v1| = sqrt(56.5)
    {"QuadraticVelocity",
     {Law::quadratic, false, true},
     0.5,
     -2.5,
     1 - 0.5 * std::sqrt(56.5) * 0.5 * 0.25,
     -5 - (0.5 * std::sqrt(56.5) * -7.5 + 10) * 0.25},
    // v1 = (2.25 - 1.25, -3.75 - 1.25) = (1, -5), |v1| = sqrt(26)
    {"QuadraticBoth",
     {Law::quadratic, true, true},
     0.75,
     -1.25,
     1.5 - 0.5 * std::sqrt(26) * 0.25,
     -2.5 - (0.5 * std::sqrt(26) * -5 + 10) * 0.25},
    // p(-1) = (-1, 0), v1 = (1.75, -2.5)
    {"LinearPlain",
     {Law::linear, false, false},
     0.75,
     -2.5,
     1.5 - 0.5 * 1.75 * 0.25,
     -5 - (-1.25 + 10) * 0.25},
    // p(-1) = (-1.125, -1.25), v1 = (2, 0)
    {"LinearStart", {Law::linear, true, false}, 0.875, -1.25, 1.5, -5.0},
    // v1 = (2.25 - 1, -7.5) = (1.25, -7.5)
    {"LinearVelocity", {Law::linear, false, true}, 0.75, -2.5, 1.34375, -6.5625},
    // v1 = (2.625 - 1.125, -3.75 - 1.25) = (1.5, -5)
    {"LinearBoth", {Law::linear, true, true}, 0.875, -1.25, 1.5625, -4.375},
    // The summed form is "both" in other arithmetic, here exact: d0 =
    // (1.125, 1.25), d1 = d0 + a(v0) / 4 = (0.875, -1.25), v1 = (3 d1 - d0)
    // / 1 = (1.5, -5), as above; d2 = d1 + a(v1) / 4 = (0.6875, -3.125).
    {"LinearSummed", {Law::linear, true, true, true}, 0.875, -1.25, 1.5625, -4.375},
    // d0 = (1.25, 1.25), d1 = (0.75, -1.25), v1 = (1, -5) as for both.
    {"QuadraticSummed",
     {Law::quadratic, true, true, true},
     0.75,
     -1.25,
     1.5 - 0.5 * std::sqrt(26) * 0.25,
     -2.5 - (0.5 * std::sqrt(26) * -5 + 10) * 0.25},
};

void PrintTo(const HandWorked& c, std::ostream* out) { *out << c.name; }

class VariantsByHand : public testing::TestWithParam<HandWorked> {};

TEST_P(VariantsByHand, FirstTwoPoints) {
    const HandWorked& c = GetParam();
    auto s = start_variant<double>(level_throw, c.variant);
    const PointIn<double> p1 = next_point(s);
    EXPECT_DOUBLE_EQ(p1.x, c.x1);
    EXPECT_DOUBLE_EQ(p1.y, c.y1);
    const PointIn<double> p2 = next_point(s);
    EXPECT_DOUBLE_EQ(p2.x, c.x2);
    EXPECT_DOUBLE_EQ(p2.y, c.y2);
}

INSTANTIATE_TEST_SUITE_P(Variants, VariantsByHand, testing::ValuesIn(hand_worked),
                         [](const testing::TestParamInfo<HandWorked>& info) { return info.param.name; });

bool same_bits(double a, double b) {
    std::uint64_t bits_a = 0, bits_b = 0;
    std::memcpy(&bits_a, &a, sizeof a);
    std::memcpy(&bits_b, &b, sizeof b);
    return bits_a == bits_b;
}

struct Job {
    const char* name;
    double step, angle, m, r, Vo;
};

const Job jobs[] = {
    {"Typical", 0.01, 45, 1, 0.1, 10},
    {"Awkward", 0.00799, 48.86, 3.409, 0.1841, 17.79},
    {"Steep", 0.001, 89, 0.3, 0.02, 55},
    {"ResistanceFarBeyondTheWeight", 1e-3, 30, 1e-300, 0.5, 10},
    {"NegativeResistance", 0.05, 60, 2, -0.3, 7},
};

void PrintTo(const Job& j, std::ostream* out) { *out << j.name; }

class ThePlainVariants : public testing::TestWithParam<Job> {};

TEST_P(ThePlainVariants, AreTheProgramsIntegratorsBitForBit) {
    const Job& j = GetParam();
    const Parameters p = typed_parameters(j.step, j.angle, j.m, j.r, j.Vo);
    QuadraticVerlet quadratic = start_quadratic_verlet(p);
    LinearVerlet linear = start_linear_verlet(p);
    auto plain_quadratic = start_variant<double>(p, {Law::quadratic, false, false});
    auto plain_linear = start_variant<double>(p, {Law::linear, false, false});
    for (int n = 0; n < 3000; ++n) {
        const Point q = next_point(quadratic);
        const PointIn<double> vq = next_point(plain_quadratic);
        ASSERT_TRUE(same_bits(q.x, vq.x) && same_bits(q.y, vq.y)) << "quadratic point " << n;
        const Point l = next_point(linear);
        const PointIn<double> vl = next_point(plain_linear);
        ASSERT_TRUE(same_bits(l.x, vl.x) && same_bits(l.y, vl.y)) << "linear point " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ThePlainVariants, testing::ValuesIn(jobs),
                         [](const testing::TestParamInfo<Job>& info) { return info.param.name; });

TEST(Variants, AreNamedByLawAndChange) {
    EXPECT_STREQ(method_name({Law::quadratic, false, false}), "verlet-quadratic");
    EXPECT_STREQ(method_name({Law::quadratic, true, false}), "verlet-quadratic-start");
    EXPECT_STREQ(method_name({Law::linear, false, true}), "verlet-linear-velocity");
    EXPECT_STREQ(method_name({Law::linear, true, true}), "verlet-linear-both");
    EXPECT_STREQ(method_name({Law::quadratic, true, true, true}), "verlet-quadratic-summed");
}

}  // namespace
