#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "domain/methods.h"
#include "models/extended.h"
#include "models/parameters.h"
#include "study/integrators.h"

// The program's two position-Verlet integrators and three variants of
// each, in one form: p(n+1) = 2 p(n) - p(n-1) + a(v(n)) step^2, where a is
// the law's acceleration (gravity, and the resistance over the weight) at
// the velocity estimate v(n), from p(0) = (0, 0) and a point p(-1) one
// step before the launch. What sets each one's error:
//
//   plain     p(-1) = -v0 step, v(n) the central difference one step
//             behind (p(n) - p(n-2)) / (2 step): the program's integrators
//   start     p(-1) = -v0 step + a(v0) step^2 / 2, the launch acceleration
//             included
//   velocity  v(n) = (3 p(n) - 4 p(n-1) + p(n-2)) / (2 step), the
//             second-order estimate at the current position
//   both      the two together
//   summed    both, with the recurrence carried as the step difference:
//             d(n+1) = d(n) + a(v(n)) step^2, p(n+1) = p(n) + d(n+1), and
//             v(n+1) = (3 d(n+1) - d(n)) / (2 step), which is the same in
//             exact arithmetic; stored so, the tiny a step^2 is added to
//             the small d instead of to the position, and rounding no
//             longer adds up over millions of steps
//
// `Real` is what the named quantities are stored in: double for the
// program's arithmetic (intermediates as its formulas carry them), long
// double to see what rounding does to a run.

// What a formula carries its intermediates in where its named quantities
// are stored in `Real`: the program's 64-bit significand for double, and
// long double itself for the wider run.
template <class Real>
using Wide = std::conditional_t<std::is_same_v<Real, double>, extended, long double>;

// A studied method: an integrator of the table (study/integrators.h)
// under one law; for the program's position Verlet, one of its forms.
struct Variant {
    Law law;
    bool start;                                  // the launch acceleration in p(-1)
    bool velocity;                               // the second-order velocity at the current position
    bool summed = false;                         // both changes, carried as the step difference
    std::uint32_t integrator = position_verlet;  // its row in `integrators`, or own_integrator
    const OwnIntegrator* own = nullptr;          // where it is own_integrator
};

// The five forms of position Verlet, as their names say (above).
enum class VerletForm { plain, start, velocity, both, summed };

// The program's position Verlet in one of its forms, under `law`.
inline Variant verlet_form(Law law, VerletForm form) {
    Variant v{law, false, false};
    v.start = form == VerletForm::start || form == VerletForm::both || form == VerletForm::summed;
    v.velocity = form == VerletForm::velocity || form == VerletForm::both || form == VerletForm::summed;
    v.summed = form == VerletForm::summed;
    return v;
}

// Row `row` of the table under `law` (its plain form for position Verlet).
inline Variant table_row(Law law, std::size_t row) {
    Variant v{law, false, false};
    v.integrator = static_cast<std::uint32_t>(row);
    return v;
}
inline Variant table_row(Law law, const char* name) { return table_row(law, integrator_named(name)); }

// A studied method's row of the table, or its own integrator's.
inline const Integrator& row_of(Variant v) {
    return v.own != nullptr ? v.own->row : integrators[v.integrator];
}

// Which of the five a variant is: 0 plain, 1 start, 2 velocity, 3 both,
// 4 summed.
inline int variant_kind(Variant v) { return v.summed ? 4 : (v.start ? 1 : 0) + (v.velocity ? 2 : 0); }

inline const char* method_name(Variant v) {
    if (v.own != nullptr) return v.own->law_names[v.law == Law::linear ? 1 : 0].c_str();
    if (v.integrator != position_verlet) {
        // The row's name with the law after it: "rk4-quadratic".
        static const auto row_names = [] {
            std::array<std::array<std::string, 2>, integrator_count> named;
            for (std::size_t k = 0; k < integrator_count; ++k) {
                named[k][0] = std::string(integrators[k].name) + "-quadratic";
                named[k][1] = std::string(integrators[k].name) + "-linear";
            }
            return named;
        }();
        return row_names[v.integrator][v.law == Law::linear ? 1 : 0].c_str();
    }
    static const char* const names[2][5] = {
        {"verlet-quadratic", "verlet-quadratic-start", "verlet-quadratic-velocity", "verlet-quadratic-both",
         "verlet-quadratic-summed"},
        {"verlet-linear", "verlet-linear-start", "verlet-linear-velocity", "verlet-linear-both",
         "verlet-linear-summed"},
    };
    return names[v.law == Law::linear][variant_kind(v)];
}

// A studied method's name in words, one for each, the same wherever a
// reader meets it: the program's own integrators by the words the program's
// tools give them ("Verlet, quadratic resistance"), a form of them with
// its form after ("Verlet, quadratic resistance (start)"), any other row
// by its words and its law ("classical Runge-Kutta 4, linear resistance").
inline std::string method_title(Variant v) {
    const std::string law = std::string(", ") + law_name(v.law) + " resistance";
    if (v.integrator != position_verlet) return row_of(v).words + law;
    static const char* const forms[5] = {"", " (start)", " (velocity)", " (both)", " (summed)"};
    const auto* programs = std::find_if(std::begin(methods), std::end(methods),
                                        [&v](const Method& m) { return !m.exact && m.law == v.law; });
    if (programs != std::end(methods)) return programs->label + std::string(forms[variant_kind(v)]);
    return std::string("Verlet") + law + forms[variant_kind(v)];
}

// How a studied method's curves are drawn, the same on trajectory-study's
// charts, the explorer's page and the Python module's: a row of the table
// by its own look (integrators.h); a position-Verlet form in its law's
// family of colours (blues for the quadratic, reds for the linear), each
// form its own dash and marker, so that two forms whose curves coincide,
// or whose colours a colour-blind eye cannot tell apart, are still told
// apart.
inline CurveLook look_of(Variant v) {
    if (v.integrator != position_verlet) return row_of(v).look;
    static constexpr CurveLook quadratic[5] = {{"#1f4e9c", "", 0},
                                               {"#5d8ad6", "9 4", 1},
                                               {"#2e86c1", "3 3", 2},
                                               {"#85c1e9", "12 4 2 4", 3},
                                               {"#5a5a5a", "1 5", 4}};
    static constexpr CurveLook linear[5] = {{"#c0392b", "", 0},
                                            {"#e67e22", "9 4", 1},
                                            {"#d35400", "3 3", 2},
                                            {"#f1948a", "12 4 2 4", 3},
                                            {"#6b4226", "1 5", 4}};
    return (v.law == Law::quadratic ? quadratic : linear)[variant_kind(v)];
}

// The largest h (r/m) F, F the speed for the quadratic law and 1 for the
// linear one, at which a variant's velocity estimate stays stable. The
// linear law damps the velocity at the rate r/m: the central difference one
// step behind is stable up to h (r/m) = 2, the one-sided estimate at the
// current position only up to 1. The quadratic law, a = -(r/m)|v|v,
// linearised, damps along the velocity at twice (r/m)|v|: half those
// limits, 1 and 0.5, on h (r/m) F.
inline double stability_limit(Variant v) {
    const double linear_limit = v.integrator != position_verlet ? row_of(v).linear_stability
                                : v.velocity || v.summed        ? 1.0
                                                                : 2.0;
    return v.law == Law::quadratic ? linear_limit / 2 : linear_limit;
}

template <class Real>
struct PointIn {
    Real x;
    Real y;
};

template <class Real>
struct VariantVerlet {
    Variant variant;
    Real step;
    Real g;
    Wide<Real> r_over_m;  // (r / m) as the formulas form it, before rounding
    Real x1, y1;          // previous position
    Real x2, y2;          // current position
    Real Vx, Vy;          // the velocity estimate the next step uses
    Real F;               // the resistance's factor on the velocity: the speed, or 1
    Real dx, dy;          // summed: the last step's difference p(n) - p(n-1)
};

// What a step's stores lost: each value as its formulas computed it, with
// their 64-bit significand, less the value stored in a `Real`. Where
// `Real` is double this is the step's rounding, exactly (a double holds
// it); where `Real` is as wide as the formulas, nothing. Kept in doubles:
// an 80-bit store is a slow instruction.
struct StoreRoundings {
    double x, y;           // the new position
    double dx, dy;         // summed: the new step difference
    double Vx, Vy;         // the new velocity estimate
    double speed_squared;  // Vx^2 + Vy^2 as computed, less the square of the speed stored
};

// The speed for the quadratic law, 1 for the linear one.
template <class Real>
Real resistance_factor(const VariantVerlet<Real>& s, double& lost_of_square) {
    if (s.variant.law == Law::linear) {
        lost_of_square = 0;
        return 1;
    }
    const Wide<Real> speed_squared = Wide<Real>(s.Vx) * s.Vx + Wide<Real>(s.Vy) * s.Vy;
    const Real F = std::sqrt(static_cast<Real>(speed_squared));
    lost_of_square = static_cast<double>(speed_squared - Wide<Real>(F) * F);
    return F;
}
template <class Real>
Real resistance_factor(const VariantVerlet<Real>& s) {
    double lost_of_square = 0;
    return resistance_factor(s, lost_of_square);
}

template <class Real>
VariantVerlet<Real> start_variant(const Parameters& p, Variant variant) {
    VariantVerlet<Real> s{};
    s.variant = variant;
    s.step = p.step;
    s.g = p.g;
    s.r_over_m = Wide<Real>(p.r) / p.m;
    const Real a = p.a;
    s.Vx = Wide<Real>(std::cos(a)) * p.Vo;
    s.Vy = Wide<Real>(std::sin(a)) * p.Vo;
    s.F = resistance_factor(s);
    // One step back along the launch velocity, each law rounding as the
    // program's integrator of that law does.
    const bool quadratic = variant.law == Law::quadratic;
    Wide<Real> back_x = quadratic ? -(Wide<Real>(s.step) * s.Vx) : Wide<Real>(-p.Vo) * std::cos(a) * s.step;
    Wide<Real> back_y = quadratic ? -(Wide<Real>(s.step) * s.Vy) : -(Wide<Real>(std::sin(a)) * p.Vo * s.step);
    if (variant.start || variant.summed) {
        const Wide<Real> half_step_squared = Wide<Real>(s.step) * s.step / 2;
        back_x = back_x - s.r_over_m * s.F * s.Vx * half_step_squared;
        back_y = back_y - (s.r_over_m * s.F * s.Vy + s.g) * half_step_squared;
    }
    s.x1 = back_x;
    s.y1 = back_y;
    s.x2 = 0;
    s.y2 = 0;
    s.dx = -s.x1;
    s.dy = -s.y1;
    return s;
}

// Stores `computed` in `to`, and in `lost` what the store rounded away.
template <class Real>
void store(Real& to, double& lost, Wide<Real> computed) {
    to = computed;
    lost = static_cast<double>(computed - to);
}

template <class Real>
PointIn<Real> next_summed_point(VariantVerlet<Real>& s, StoreRoundings& lost) {
    const Real step = s.step;
    Real dx, dy;
    store(dx, lost.dx, s.dx - s.r_over_m * s.F * s.Vx * step * step);
    store(dy, lost.dy, s.dy - (s.r_over_m * s.F * s.Vy + s.g) * step * step);
    // A sum of two doubles, in double: its rounding is seen in the wider
    // sum.
    const Real x3 = s.x2 + dx;
    const Real y3 = s.y2 + dy;
    lost.x = static_cast<double>(Wide<Real>(s.x2) + dx - x3);
    lost.y = static_cast<double>(Wide<Real>(s.y2) + dy - y3);
    store(s.Vx, lost.Vx, (Wide<Real>(3) * dx - s.dx) / (Wide<Real>(2) * step));
    store(s.Vy, lost.Vy, (Wide<Real>(3) * dy - s.dy) / (Wide<Real>(2) * step));
    s.F = resistance_factor(s, lost.speed_squared);
    s.dx = dx;
    s.dy = dy;
    s.x1 = s.x2;
    s.x2 = x3;
    s.y1 = s.y2;
    s.y2 = y3;
    return {x3, y3};
}

// The next point, and in `lost` what its stores rounded away.
template <class Real>
PointIn<Real> next_point(VariantVerlet<Real>& s, StoreRoundings& lost) {
    if (s.variant.summed) return next_summed_point(s, lost);
    const Real step = s.step;
    Real x3, y3;
    store(x3, lost.x, Wide<Real>(2) * s.x2 - s.x1 - s.r_over_m * s.F * s.Vx * step * step);
    store(y3, lost.y, Wide<Real>(2) * s.y2 - s.y1 - (s.r_over_m * s.F * s.Vy + s.g) * step * step);
    if (s.variant.velocity) {
        store(s.Vx, lost.Vx, (Wide<Real>(3) * x3 - Wide<Real>(4) * s.x2 + s.x1) / (Wide<Real>(2) * step));
        store(s.Vy, lost.Vy, (Wide<Real>(3) * y3 - Wide<Real>(4) * s.y2 + s.y1) / (Wide<Real>(2) * step));
    } else {
        store(s.Vx, lost.Vx, (Wide<Real>(x3) - s.x1) / (Wide<Real>(2) * step));
        store(s.Vy, lost.Vy, (Wide<Real>(y3) - s.y1) / (Wide<Real>(2) * step));
    }
    s.F = resistance_factor(s, lost.speed_squared);
    s.x1 = s.x2;
    s.x2 = x3;
    s.y1 = s.y2;
    s.y2 = y3;
    return {x3, y3};
}

template <class Real>
PointIn<Real> next_point(VariantVerlet<Real>& s) {
    StoreRoundings lost;
    return next_point(s, lost);
}
