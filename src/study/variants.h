#pragma once

#include <cmath>

#include "common/methods.h"
#include "models/extended.h"
#include "models/parameters.h"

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
//
// `Real` is what the named quantities are stored in: double for the
// program's arithmetic (intermediates as its formulas carry them), long
// double to see what rounding does to a run.

struct Variant {
    Law law;
    bool start;     // the launch acceleration in p(-1)
    bool velocity;  // the second-order velocity at the current position
};

inline const char* method_name(Variant v) {
    static const char* const names[2][4] = {
        {"verlet-quadratic", "verlet-quadratic-start", "verlet-quadratic-velocity", "verlet-quadratic-both"},
        {"verlet-linear", "verlet-linear-start", "verlet-linear-velocity", "verlet-linear-both"},
    };
    return names[v.law == Law::linear][(v.start ? 1 : 0) + (v.velocity ? 2 : 0)];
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
    extended r_over_m;  // (r / m) as the formulas form it, before rounding
    Real x1, y1;        // previous position
    Real x2, y2;        // current position
    Real Vx, Vy;        // the velocity estimate the next step uses
    Real F;             // the resistance's factor on the velocity: the speed, or 1
};

// The speed for the quadratic law, 1 for the linear one.
template <class Real>
Real resistance_factor(const VariantVerlet<Real>& s) {
    if (s.variant.law == Law::linear) return 1;
    return std::sqrt(static_cast<Real>(extended(s.Vx) * s.Vx + extended(s.Vy) * s.Vy));
}

template <class Real>
VariantVerlet<Real> start_variant(const Parameters& p, Variant variant) {
    VariantVerlet<Real> s{};
    s.variant = variant;
    s.step = p.step;
    s.g = p.g;
    s.r_over_m = extended(p.r) / p.m;
    const Real a = p.a;
    s.Vx = extended(std::cos(a)) * p.Vo;
    s.Vy = extended(std::sin(a)) * p.Vo;
    s.F = resistance_factor(s);
    // One step back along the launch velocity, each law rounding as the
    // program's integrator of that law does.
    const bool quadratic = variant.law == Law::quadratic;
    extended back_x = quadratic ? -(extended(s.step) * s.Vx) : extended(-p.Vo) * std::cos(a) * s.step;
    extended back_y = quadratic ? -(extended(s.step) * s.Vy) : -(extended(std::sin(a)) * p.Vo * s.step);
    if (variant.start) {
        const extended half_step_squared = extended(s.step) * s.step / 2;
        back_x = back_x - s.r_over_m * s.F * s.Vx * half_step_squared;
        back_y = back_y - (s.r_over_m * s.F * s.Vy + s.g) * half_step_squared;
    }
    s.x1 = back_x;
    s.y1 = back_y;
    s.x2 = 0;
    s.y2 = 0;
    return s;
}

template <class Real>
PointIn<Real> next_point(VariantVerlet<Real>& s) {
    const Real step = s.step;
    const Real x3 = extended(2) * s.x2 - s.x1 - s.r_over_m * s.F * s.Vx * step * step;
    const Real y3 = extended(2) * s.y2 - s.y1 - (s.r_over_m * s.F * s.Vy + s.g) * step * step;
    if (s.variant.velocity) {
        s.Vx = (extended(3) * x3 - extended(4) * s.x2 + s.x1) / (extended(2) * step);
        s.Vy = (extended(3) * y3 - extended(4) * s.y2 + s.y1) / (extended(2) * step);
    } else {
        s.Vx = (extended(x3) - s.x1) / (extended(2) * step);
        s.Vy = (extended(y3) - s.y1) / (extended(2) * step);
    }
    s.F = resistance_factor(s);
    s.x1 = s.x2;
    s.x2 = x3;
    s.y1 = s.y2;
    s.y2 = y3;
    return {x3, y3};
}
