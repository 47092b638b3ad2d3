#pragma once

#include <cmath>
#include <cstdint>

#include "models/extended.h"
#include "models/parameters.h"

// The two closed-form flights, sampled at t = i * step. Each point follows
// from its index i alone, so a model is only the parameters, the
// trigonometric values that stay the same all run long, and the index.

// Without air resistance: the parabola. The formulas' first products,
// which do not change from one point to the next, are kept as they are
// formed, before rounding: the same values, formed once.
struct NoResistance {
    double step;
    double Vo;
    double g;
    double cos_a;
    double sin_a;
    extended Vo_step;   // Vo * step
    extended sin_a_Vo;  // sin_a * Vo
    std::int32_t i;
};

inline NoResistance start_no_resistance(const Parameters& p) {
    const double cos_a = std::cos(p.a);
    const double sin_a = std::sin(p.a);
    return {p.step, p.Vo, p.g, cos_a, sin_a, extended(p.Vo) * p.step, extended(sin_a) * p.Vo, 0};
}

inline Point next_point(NoResistance& s) {
    const std::int32_t i = s.i++;
    const double step = s.step;
    // x = Vo * step * i * cos_a
    // y = sin_a * Vo * i * step - (g * i * step * i * step) * 0.5
    const double x = s.Vo_step * i * s.cos_a;
    const double y = s.sin_a_Vo * i * step - (extended(s.g) * i * step * i * step) * 0.5;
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
    // As every formula forms them, before rounding, and the same at every
    // point: formed once.
    extended m_over_r;  // m / r
    extended m_r_Vx;    // (m / r) * Vx
    extended m_r_Vy;    // (m / r) * ((m / r) * g + Vy)
    std::int32_t i;
};

inline LinearResistance start_linear_resistance(const Parameters& p) {
    const double Vx = extended(std::cos(p.a)) * p.Vo;
    const double Vy = extended(std::sin(p.a)) * p.Vo;
    const extended m_r = extended(p.m) / p.r;
    return {p.step, p.m, p.r, p.g, Vx, Vy, m_r, m_r * Vx, m_r * (m_r * p.g + Vy), 0};
}

inline Point next_point(LinearResistance& s) {
    constexpr double x0 = 0;
    constexpr double y0 = 0;
    const std::int32_t i = s.i++;
    // E = exp(-r * i * step / m)
    // x_0 = (1 - E) * ((m / r) * Vx) + x0
    // y_0 = (1 - E) * ((m / r) * ((m / r) * g + Vy)) + y0 - i * g * step * (m / r)
    const double E =
        std::exp(static_cast<double>(extended(-unwidened(s.r)) * i * unwidened(s.step) / unwidened(s.m)));
    const double x_0 = (extended(1) - E) * s.m_r_Vx + x0;
    const double y_0 = (extended(1) - E) * s.m_r_Vy + y0 -
                       extended(unwidened_index(i)) * unwidened(s.g) * unwidened(s.step) * s.m_over_r;
    return {x_0, y_0};
}
