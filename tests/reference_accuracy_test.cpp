// The study's notes on the reference against a reference of its own: the
// quadratic law integrated by its Taylor series to order 30 in 128-bit
// floating point, some twenty digits past the study's long-double
// reference. Wherever that reference's own error moves a row's max
// deviation or range error by more than a tenth, the row says
// "reference" for that column; a vertical throw's tiny horizontal motion
// is where a reference held to a tolerance over the flight's size fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "study/integrator_run.h"
#include "study/reference.h"
#include "study/study.h"

#if defined(__SIZEOF_FLOAT128__)

namespace {

using Quad = __float128;

// A square root to the last bit of a Quad: long double's, then one step
// of Newton's, which doubles its 64 bits.
Quad square_root(Quad x) {
    if (x == 0) return 0;
    const Quad y = std::sqrt(static_cast<long double>(x));
    return (y + x / y) / 2;
}

// x'' = -(r/m)|v| vx, y'' = -(r/m)|v| vy - g, stepped by its Taylor series:
// each coefficient of the next order from the ones before (the speed's by
// the series of a square root, the products by Cauchy's).
class TaylorFlight {
public:
    TaylorFlight(const Parameters& p)
        : k_(static_cast<Quad>(p.r) / static_cast<Quad>(p.m)),
          g_(p.g),
          // The launch direction to long double's 64 bits: far finer than
          // any figure held against it.
          s_{0, 0, static_cast<Quad>(std::cos(static_cast<long double>(p.a))) * static_cast<Quad>(p.Vo),
             static_cast<Quad>(std::sin(static_cast<long double>(p.a))) * static_cast<Quad>(p.Vo)} {}

    // The position at `t`, which must not decrease from one call to the next.
    std::array<Quad, 4> at(Quad t) {
        while (t_ < t) {
            // The speed's square root has its branch points where the
            // velocity would be 0 at a complex instant: about speed /
            // acceleration away. A fifth of that keeps the series' terms
            // falling by five each order, near a vertical throw's apex too.
            const Quad speed = square_root(s_[2] * s_[2] + s_[3] * s_[3]);
            const Quad ax = -k_ * speed * s_[2];
            const Quad ay = -k_ * speed * s_[3] - g_;
            const Quad reach = speed / square_root(ax * ax + ay * ay) / 5;
            Quad h = t - t_;
            if (h > largest_step) h = largest_step;
            if (h > reach) h = reach;
            advance(h);
            t_ = t_ + h;
        }
        return s_;
    }

private:
    static constexpr int order = 30;
    static constexpr double largest_step = 1.0 / 256;

    void advance(Quad h) {
        Quad x[order + 1], y[order + 1], u[order + 1], v[order + 1], q[order + 1], s[order + 1];
        x[0] = s_[0];
        y[0] = s_[1];
        u[0] = s_[2];
        v[0] = s_[3];
        for (int n = 0; n < order; ++n) {
            Quad square = 0, pu = 0, pv = 0;
            for (int j = 0; j <= n; ++j) square += u[j] * u[n - j] + v[j] * v[n - j];
            q[n] = square;
            if (n == 0) {
                s[0] = square_root(q[0]);
            } else {
                Quad cross = 0;
                for (int j = 1; j < n; ++j) cross += s[j] * s[n - j];
                s[n] = (q[n] - cross) / (2 * s[0]);
            }
            for (int j = 0; j <= n; ++j) {
                pu += s[j] * u[n - j];
                pv += s[j] * v[n - j];
            }
            x[n + 1] = u[n] / (n + 1);
            y[n + 1] = v[n] / (n + 1);
            u[n + 1] = -k_ * pu / (n + 1);
            v[n + 1] = (-k_ * pv - (n == 0 ? g_ : 0)) / (n + 1);
        }
        Quad sx = 0, sy = 0, su = 0, sv = 0;
        for (int n = order; n >= 0; --n) {
            sx = sx * h + x[n];
            sy = sy * h + y[n];
            su = su * h + u[n];
            sv = sv * h + v[n];
        }
        s_ = {sx, sy, su, sv};
    }

    Quad k_, g_;
    std::array<Quad, 4> s_;
    Quad t_ = 0;
};

// Where the flight comes back to the ground: out in steps of 1/64 s
// until it is below, then halving the instant from the last state above.
Quad true_range(const Parameters& p) {
    TaylorFlight above(p);
    Quad low = 0;
    for (;;) {
        TaylorFlight next = above;
        if (next.at(low + 1.0 / 64)[1] < 0) break;
        above = next;
        low += 1.0 / 64;
    }
    Quad high = low + 1.0 / 64;
    for (int k = 0; k < 120; ++k) {
        const Quad middle = (low + high) / 2;
        TaylorFlight there = above;
        (there.at(middle)[1] >= 0 ? low : high) = middle;
    }
    return above.at(low)[0];
}

struct Job {
    const char* name;
    Launch launch;
};

class ReferenceAccuracy : public testing::TestWithParam<Job> {};

TEST_P(ReferenceAccuracy, EveryColumnTheReferenceMovesSaysReference) {
    const Launch& launch = GetParam().launch;
    std::vector<Variant> quadratic{};
    for (const Variant v : studied_methods(every_method)) {
        if (v.law == Law::quadratic) quadratic.push_back(v);
    }
    for (const double step : {0.01, 0.002, 0.0005, 0.0001}) {
        const Parameters p = parameters_at(launch, step);
        const StepFigures figures = study_step(launch, step, quadratic);
        const double range = static_cast<double>(true_range(p));
        // The true flight at every instant any row reaches, once.
        std::int64_t longest = 0;
        for (const MethodFigures& f : figures.methods) longest = std::max(longest, f.points);
        std::vector<std::array<double, 2>> truth;
        TaylorFlight flight(p);
        for (std::int64_t k = 1; k <= longest; ++k) {
            const std::array<Quad, 4> at = flight.at(static_cast<Quad>(k) * static_cast<Quad>(step));
            truth.push_back({static_cast<double>(at[0]), static_cast<double>(at[1])});
        }
        for (std::size_t m = 0; m < quadratic.size(); ++m) {
            const MethodFigures& f = figures.methods[m];
            if (f.points < 3) continue;
            IntegratorRun<double> run = start_run<double>(p, quadratic[m]);
            double largest = 0;
            for (std::int64_t k = 1; k <= f.points; ++k) {
                const PointIn<double> point = next_point(run, static_cast<long double>(k) * step);
                const std::array<double, 2>& at = truth[static_cast<std::size_t>(k - 1)];
                largest = std::fmax(largest, std::hypot(point.x - at[0], point.y - at[1]));
            }
            const char* name = method_name(quadratic[m]);
            if (std::fabs(f.max_deviation - largest) > largest / 10) {
                EXPECT_NE(f.reference_columns & rounded_deviation, 0U)
                    << name << " at " << step << ": shows " << f.max_deviation << ", truly " << largest;
            }
            const double true_error = f.range - range;
            if (std::isfinite(true_error) &&
                std::fabs(f.range_error - true_error) > std::fabs(true_error) / 10) {
                EXPECT_NE(f.reference_columns & rounded_range, 0U)
                    << name << " at " << step << ": range error " << f.range_error << ", truly "
                    << true_error;
            }
        }
    }
}

// The reference itself, at every thousandth of a second and in its range,
// within a few times its tolerance of the true flight: through a vertical
// throw's apex too, where the speed turns in a corner.
TEST_P(ReferenceAccuracy, ReferenceKeepsItsToleranceThroughTheApex) {
    const Launch& launch = GetParam().launch;
    const Parameters p = parameters_at(launch, 0.001);
    QuadraticReference reference(p);
    const double range = static_cast<double>(true_range(p));
    const double flight_time = static_cast<double>(reference.flight_time());
    QuadraticReference sampled(p);
    TaylorFlight flight(p);
    double largest = 0;
    double when = 0;
    for (int k = 1; k * 0.001 < flight_time; ++k) {
        const ReferencePoint at = sampled.at(k * 0.001L);
        const std::array<Quad, 4> truth = flight.at(static_cast<Quad>(k) / 1000);
        const double d = static_cast<double>(
            std::hypot(at.x - static_cast<long double>(truth[0]), at.y - static_cast<long double>(truth[1])));
        if (d > largest) largest = d;
        if (d == largest) when = k * 0.001;
    }
    const double bound = 1e-13;
    EXPECT_LT(largest, bound) << "at t = " << when;
    // The range to the last digits of its own size, however small the
    // horizontal motion.
    EXPECT_LT(std::fabs(static_cast<double>(reference.range()) - range), std::fabs(range) * 1e-11)
        << "reference range " << static_cast<double>(reference.range()) << ", truly " << range;
}

const Job jobs[] = {
    {"Typical", {45, 1, 0.1, 10}},
    {"AlmostVertical", {89.9999, 1, 0.1, 10}},
    {"Vertical", {90, 1, 0.1, 10}},
    {"VerticalHeavyResistance", {90, 0.5, 0.5, 14.7}},
};

INSTANTIATE_TEST_SUITE_P(Jobs, ReferenceAccuracy, testing::ValuesIn(jobs),
                         [](const testing::TestParamInfo<Job>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
#endif
