#pragma once

#include <cmath>

#include "models/extended.h"
#include "models/parameters.h"

// Position-Verlet integrators: each new position follows from the two
// before it. Velocities are never integrated; each step estimates the
// velocity by the central difference around the then-current position, and
// the next step's resistance uses that estimate. The launch point itself is
// never yielded: the first point is one step after launch.

// Resistance proportional to the speed times the velocity.
struct QuadraticVerlet {
    double step;
    double g;
    extended r_over_m;  // (r / m) as the formulas form it, before rounding
    extended two_step;  // 2 * step, the same
    double x1, y1;      // previous position
    double x2, y2;      // current position
    double x3, y3;      // next position, the one yielded
    double Vxn, Vyn, Vn;
};

inline QuadraticVerlet start_quadratic_verlet(const Parameters& p) {
    QuadraticVerlet s{};
    s.step = p.step;
    s.g = p.g;
    s.r_over_m = extended(p.r) / p.m;
    s.two_step = extended(2) * p.step;
    const double Vx0 = extended(std::cos(p.a)) * p.Vo;
    const double Vy0 = extended(std::sin(p.a)) * p.Vo;
    s.x2 = 0;
    s.y2 = 0;
    s.x3 = 0;
    s.y3 = 0;
    // One step back along the launch velocity, without gravity or resistance.
    s.y1 = s.y2 - extended(p.step) * Vy0;
    s.x1 = s.x2 - extended(p.step) * Vx0;
    s.Vxn = Vx0;
    s.Vyn = Vy0;
    s.Vn = std::sqrt(static_cast<double>(extended(s.Vxn) * s.Vxn + extended(s.Vyn) * s.Vyn));
    return s;
}

inline Point next_point(QuadraticVerlet& s) {
    const double step = s.step;
    s.x3 = extended(2) * s.x2 - s.x1 - s.r_over_m * s.Vn * s.Vxn * step * step;
    s.y3 = extended(2) * s.y2 - s.y1 - (s.r_over_m * s.Vn * s.Vyn + s.g) * step * step;
    // Vxn = (x3 - x1) / (2 * step), Vyn the same
    s.Vxn = (extended(s.x3) - s.x1) / s.two_step;
    s.Vyn = (extended(s.y3) - s.y1) / s.two_step;
    s.Vn = std::sqrt(static_cast<double>(extended(s.Vxn) * s.Vxn + extended(s.Vyn) * s.Vyn));
    s.x1 = s.x2;
    s.x2 = s.x3;
    s.y1 = s.y2;
    s.y2 = s.y3;
    return {s.x3, s.y3};
}

// Resistance proportional to the velocity, the law of the closed-form
// resistance model, so that the two can be held against each other.
struct LinearVerlet {
    double step;
    double g;
    extended r_over_m;
    extended two_step;
    double x_1, y_1;
    double x_2, y_2;
    double x_3, y_3;
    double Vxn2, Vyn2;
};

inline LinearVerlet start_linear_verlet(const Parameters& p) {
    LinearVerlet s{};
    s.step = p.step;
    s.g = p.g;
    s.r_over_m = extended(p.r) / p.m;
    s.two_step = extended(2) * p.step;
    s.x_2 = 0;
    s.y_2 = 0;
    s.x_3 = 0;
    s.y_3 = 0;
    s.Vxn2 = extended(std::cos(p.a)) * p.Vo;
    s.Vyn2 = extended(std::sin(p.a)) * p.Vo;
    s.y_1 = s.y_2 - extended(std::sin(p.a)) * p.Vo * p.step;
    s.x_1 = extended(-p.Vo) * std::cos(p.a) * p.step;
    return s;
}

inline Point next_point(LinearVerlet& s) {
    const double step = s.step;
    s.x_3 = extended(2) * s.x_2 - s.x_1 - s.r_over_m * s.Vxn2 * step * step;
    s.y_3 = extended(2) * s.y_2 - s.y_1 - (s.r_over_m * s.Vyn2 + s.g) * step * step;
    // Vxn2 = (x_3 - x_1) / (2 * step), Vyn2 the same
    s.Vxn2 = (extended(s.x_3) - s.x_1) / s.two_step;
    s.Vyn2 = (extended(s.y_3) - s.y_1) / s.two_step;
    s.x_1 = s.x_2;
    s.x_2 = s.x_3;
    s.y_1 = s.y_2;
    s.y_2 = s.y_3;
    return {s.x_3, s.y_3};
}
