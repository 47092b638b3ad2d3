#pragma once

#include <cmath>
#include <cstdint>

#include "models/extended.h"
#include "models/parameters.h"

// The two closed-form flights, sampled at t = i * step. Each point follows
// from its index i alone, so a model is only the parameters, the
// trigonometric values that stay the same all run long, and the index.

// Without air resistance: the parabola.
struct NoResistance {
    double step;
    double Vo;
    double g;
    double cos_a;
    double sin_a;
    std::int32_t i;
};

inline NoResistance start_no_resistance(const Parameters& p) {
    return {p.step, p.Vo, p.g, std::cos(p.a), std::sin(p.a), 0};
}

inline Point next_point(NoResistance& s) {
    const std::int32_t i = s.i++;
    const double step = s.step;
    const double x = extended(s.Vo) * step * i * s.cos_a;
    const double y = extended(s.sin_a) * s.Vo * i * step - (extended(s.g) * i * step * i * step) * 0.5;
    return {x, y};
}

// With a resistance force proportional to the velocity: the exact solution
// of x'' = -(r/m) x', y'' = -(r/m) y' - g from the origin.
struct LinearResistance {
    double step;
    double m;
    double r;
    double g;
    double Vx;
    double Vy;
    extended m_over_r;  // (m / r) as every formula forms it, before rounding
    std::int32_t i;
};

inline LinearResistance start_linear_resistance(const Parameters& p) {
    const double Vx = extended(std::cos(p.a)) * p.Vo;
    const double Vy = extended(std::sin(p.a)) * p.Vo;
    return {p.step, p.m, p.r, p.g, Vx, Vy, extended(p.m) / p.r, 0};
}

inline Point next_point(LinearResistance& s) {
    constexpr double x0 = 0;
    constexpr double y0 = 0;
    const std::int32_t i = s.i++;
    const extended m_r = s.m_over_r;
    const double E =
        std::exp(static_cast<double>(extended(-unwidened(s.r)) * i * unwidened(s.step) / unwidened(s.m)));
    const double x_0 = (extended(1) - E) * (m_r * unwidened(s.Vx)) + x0;
    const double y_0 = (extended(1) - E) * (m_r * (m_r * unwidened(s.g) + unwidened(s.Vy))) + y0 -
                       extended(unwidened_index(i)) * unwidened(s.g) * unwidened(s.step) * m_r;
    return {x_0, y_0};
}
