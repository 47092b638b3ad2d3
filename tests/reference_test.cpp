#include "study/reference.h"

#include <gtest/gtest.h>

#include <array>
#include <boost/math/special_functions/log1p.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>

namespace {

Parameters launch(double angle_degrees, double m, double r, double Vo) {
    return typed_parameters(0.1, angle_degrees, m, r, Vo);
}

TEST(LinearReference, MatchesTheClosedFormWorkedByHand) {
    // Level throw, m = 1, r = 0.1, Vo = 10: x(1) = 100 (1 - e^-0.1),
    // y(1) = 1000 (1 - e^-0.1) - 100.
    const LinearReference level(launch(0, 1, 0.1, 10));
    const ReferencePoint p = level.at(1);
    EXPECT_NEAR(static_cast<double>(p.x), 9.516258196404042, 1e-13);
    EXPECT_NEAR(static_cast<double>(p.y), -4.837418035959573, 1e-13);
    EXPECT_EQ(level.range(), 0);  // it never rises
    // 45 degrees: the root of the height, found by bisection in Python.
    EXPECT_NEAR(static_cast<double>(LinearReference(launch(45, 1, 0.1, 10)).range()), 9.129322443668134,
                1e-12);
}

TEST(LinearReference, HoldsForAnyResistanceOverWeight) {
    // The textbook form (m/r) Vx (1 - e^-z), (m/r)(m g / r + Vy)(1 - e^-z)
    // - (m/r) g t in 50 significant digits: its two large terms cancel, but
    // 50 digits leave more than enough for r/m down to 1e-15.
    using Wide = boost::multiprecision::cpp_bin_float_50;
    for (const double r : {1e-2, 1e-4, 1e-6, 1e-8, 1e-10, 1e-12, 1e-13, 1e-15, -1e-9}) {
        const Parameters p = typed_parameters(0.1, 45, 1000, r * 1000, 10);
        const LinearReference reference(p);
        const Wide m_over_r = Wide(p.m) / Wide(p.r);
        const Wide Vx = Wide(static_cast<double>(std::cos(static_cast<long double>(p.a)) * 10));
        const Wide Vy = Wide(static_cast<double>(std::sin(static_cast<long double>(p.a)) * 10));
        for (const double t : {0.05, 0.7, 1.4}) {
            const Wide decayed = 1 - exp(-Wide(t) / m_over_r);
            const Wide x = m_over_r * Vx * decayed;
            const Wide y = m_over_r * (m_over_r * Wide(p.g) + Vy) * decayed - m_over_r * Wide(p.g) * Wide(t);
            const ReferencePoint q = reference.at(t);
            EXPECT_NEAR(static_cast<double>(q.x), static_cast<double>(x), 1e-14) << "r/m " << r << " t " << t;
            EXPECT_NEAR(static_cast<double>(q.y), static_cast<double>(y), 1e-14) << "r/m " << r << " t " << t;
        }
        // The apex where the vertical velocity (Vy + g m / r) e^-(r/m)t - g m / r
        // is 0, and the height of the textbook form at the flight time is 0.
        const Wide apex_t = m_over_r * boost::math::log1p(Vy / (m_over_r * Wide(p.g)));
        const Wide apex = m_over_r * (m_over_r * Wide(p.g) + Vy) * (1 - exp(-apex_t / m_over_r)) -
                          m_over_r * Wide(p.g) * apex_t;
        EXPECT_NEAR(static_cast<double>(reference.apex_height()), static_cast<double>(apex), 1e-13)
            << "r/m " << r;
        const Wide landing_t = Wide(static_cast<double>(reference.flight_time()));
        const Wide landing_y = m_over_r * (m_over_r * Wide(p.g) + Vy) * (1 - exp(-landing_t / m_over_r)) -
                               m_over_r * Wide(p.g) * landing_t;
        EXPECT_NEAR(static_cast<double>(landing_y), 0, 1e-13) << "r/m " << r;
    }
    // The range of a nearly free flight is the parabola's, 10 sin(2a) / g.
    EXPECT_NEAR(static_cast<double>(LinearReference(typed_parameters(0.1, 45, 1000, 1e-9, 10)).range()), 10.0,
                1e-8);
}

// A negative resistance (the flight speeds up) takes (r/m) t below -1
// within the flight, where the small-argument series no longer holds:
// the same textbook form, relative to the flight's size.
TEST(LinearReference, HoldsForANegativeResistancePastTheSeries) {
    // Without small r/m the textbook form cancels nothing: in long double
    // it is exact far past the tolerance.
    for (const double r : {-0.5, -2.0, -10.0}) {
        const Parameters p = typed_parameters(0.1, 45, 1, r, 10);
        const LinearReference reference(p);
        const long double m_over_r = static_cast<long double>(p.m) / p.r;
        const long double Vx = std::cos(static_cast<long double>(p.a)) * 10;
        const long double Vy = std::sin(static_cast<long double>(p.a)) * 10;
        for (const long double t : {0.5L, 1.5L, 3.0L}) {
            const long double decayed = -std::expm1(-t / m_over_r);
            const double x = static_cast<double>(m_over_r * Vx * decayed);
            const double y =
                static_cast<double>(m_over_r * (m_over_r * p.g + Vy) * decayed - m_over_r * p.g * t);
            const ReferencePoint q = reference.at(t);
            EXPECT_NEAR(static_cast<double>(q.x), x, 1e-15 * std::fabs(x)) << "r/m " << r << " t " << t;
            EXPECT_NEAR(static_cast<double>(q.y), y, 1e-15 * std::fabs(x) + 1e-15)
                << "r/m " << r << " t " << t;
        }
    }
}

TEST(LinearReference, WithoutResistanceIsTheParabola) {
    const Parameters p = launch(30, 1, 0, 10);
    const LinearReference parabola(p);
    // By hand, at 30 degrees and speed 10: Vx = 5 sqrt(3), Vy = 5, so at
    // t = 0.5 the body is at (2.5 sqrt(3), 2.5 - 1.25), and it lands at
    // 2 Vx Vy / g = 5 sqrt(3). Pi taken as 3.14159265 moves these by about
    // 2e-9.
    const ReferencePoint half = parabola.at(0.5L);
    EXPECT_NEAR(static_cast<double>(half.x), 4.330127019, 1e-8);
    EXPECT_NEAR(static_cast<double>(half.y), 1.25, 1e-8);
    EXPECT_NEAR(static_cast<double>(parabola.range()), 8.660254038, 1e-8);
    // Apex Vy^2 / 2g = 1.25 at Vy / g = 0.5, down at 2 Vy / g = 1.
    EXPECT_NEAR(static_cast<double>(parabola.apex_height()), 1.25, 1e-8);
    EXPECT_NEAR(static_cast<double>(parabola.flight_time()), 1, 1e-8);
    const LinearReference level(launch(0, 1, 0.5, 10));
    EXPECT_EQ(level.apex_height(), 0);
    EXPECT_EQ(level.flight_time(), 0);
}

TEST(LinearReference, AFlightThatNeverComesDownHasNoRange) {
    EXPECT_TRUE(std::isnan(LinearReference(launch(90, 1, -0.5, 30)).range()));
}

TEST(QuadraticReference, WithoutResistanceIsTheParabola) {
    const Parameters p = launch(60, 1, 0, 10);
    QuadraticReference parabola(p);
    const long double Vx = std::cos(static_cast<long double>(p.a)) * 10;
    const long double Vy = std::sin(static_cast<long double>(p.a)) * 10;
    for (const long double t : {0.1L, 0.7L, 1.3L}) {
        const ReferencePoint q = parabola.at(t);
        EXPECT_NEAR(static_cast<double>(q.x), static_cast<double>(Vx * t), 1e-13);
        EXPECT_NEAR(static_cast<double>(q.y), static_cast<double>(Vy * t - 5 * t * t), 1e-13);
    }
    EXPECT_NEAR(static_cast<double>(parabola.range()), static_cast<double>(Vx * 2 * Vy / 10), 1e-12);
    EXPECT_NEAR(static_cast<double>(parabola.apex_height()), static_cast<double>(Vy * Vy / 20), 1e-12);
    EXPECT_NEAR(static_cast<double>(parabola.flight_time()), static_cast<double>(Vy / 5), 1e-12);
}

// The quadratic law integrated again, independently: classical Runge-Kutta
// at a fixed fine step in long double.
std::array<long double, 4> rk4(const Parameters& p, long double until, int steps) {
    const long double k = static_cast<long double>(p.r) / p.m;
    auto rate = [k](const std::array<long double, 4>& s) {
        const long double v = std::sqrt(s[2] * s[2] + s[3] * s[3]);
        return std::array<long double, 4>{s[2], s[3], -k * v * s[2], -k * v * s[3] - 10};
    };
    std::array<long double, 4> s{0, 0, std::cos(static_cast<long double>(p.a)) * p.Vo,
                                 std::sin(static_cast<long double>(p.a)) * p.Vo};
    const long double h = until / steps;
    for (int n = 0; n < steps; ++n) {
        auto shifted = [&s, h](const std::array<long double, 4>& d, long double f) {
            std::array<long double, 4> t{};
            for (int i = 0; i < 4; ++i) t[i] = s[i] + f * h * d[i];
            return t;
        };
        const auto a = rate(s), b = rate(shifted(a, 0.5L)), c = rate(shifted(b, 0.5L)),
                   d = rate(shifted(c, 1));
        for (int i = 0; i < 4; ++i) s[i] += h / 6 * (a[i] + 2 * b[i] + 2 * c[i] + d[i]);
    }
    return s;
}

TEST(QuadraticReference, AgreesWithAnIndependentIntegrationOfTheLaw) {
    const Parameters p = launch(45, 1, 0.1, 10);
    QuadraticReference reference(p);
    for (const long double t : {0.25L, 0.5L, 1.0L}) {
        const ReferencePoint q = reference.at(t);
        const auto s = rk4(p, t, 20000);
        EXPECT_NEAR(static_cast<double>(q.x), static_cast<double>(s[0]), 1e-11) << static_cast<double>(t);
        EXPECT_NEAR(static_cast<double>(q.y), static_cast<double>(s[1]), 1e-11) << static_cast<double>(t);
    }
    // The independent integration's highest point is the reference's apex,
    // and at the reference's flight time it is at the ground.
    (void)reference.range();
    const long double flight_time = reference.flight_time();
    const long double apex = reference.apex_height();
    long double low = 0, high = flight_time;  // the independent apex, by bisection of its vy
    for (int k = 0; k < 45; ++k) {
        const long double middle = (low + high) / 2;
        (rk4(p, middle, 4000)[3] > 0 ? low : high) = middle;
    }
    const auto top = rk4(p, low, 20000);
    EXPECT_NEAR(static_cast<double>(apex), static_cast<double>(top[1]), 1e-11);
    EXPECT_NEAR(static_cast<double>(rk4(p, flight_time, 20000)[1]), 0, 1e-11);
    EXPECT_NEAR(static_cast<double>(flight_time), 1.2, 0.2);
}

TEST(QuadraticReference, IsFarMoreAccurateThanAnyErrorTheStudyReports) {
    // The smallest error of the default list is about 1e-3 (step 1e-4).
    // Tightening the tolerance ten times, or asking at every half step
    // instead, moves the reference by far less.
    const Parameters p = launch(45, 1, 0.1, 10);
    QuadraticReference usual(p), tighter(p, 1e-15L), halved(p);
    long double moved_by_tolerance = 0, moved_by_halving = 0;
    for (int k = 1; k <= 12; ++k) {
        const long double t = k * 0.1L;
        const ReferencePoint a = usual.at(t), b = tighter.at(t);
        (void)halved.at(t - 0.05L);
        const ReferencePoint c = halved.at(t);
        moved_by_tolerance = std::fmax(moved_by_tolerance, std::hypot(a.x - b.x, a.y - b.y));
        moved_by_halving = std::fmax(moved_by_halving, std::hypot(a.x - c.x, a.y - c.y));
    }
    EXPECT_LT(moved_by_tolerance, 1e-11L);
    EXPECT_LT(moved_by_halving, 1e-11L);
    EXPECT_LT(std::fabs(usual.range() - tighter.range()), 1e-11L);
}

}  // namespace
