#pragma once

#include <cstdint>
#include <vector>

#include "frontend/run_sequence.h"
#include "models/parameters.h"

// How far each Verlet integrator strays from a reference of its own law,
// at one time step: the program's own model code run in double, every
// point held against the reference at its instant (Verlet point k stands
// at t = (k + 1) * step).

struct MethodFigures {
    std::int64_t points = 0;
    double max_deviation = 0;    // largest distance from the reference at the same instant
    double range = 0;            // where the Verlet path crosses 0, interpolated; NaN if it does not
    double reference_range = 0;  // where the reference comes down, to full precision
    double range_error = 0;      // range - reference_range
    bool cut = false;            // the run reached the point cap before it came down
};

struct StepFigures {
    double step = 0;
    MethodFigures quadratic;  // against the odeint reference
    MethodFigures linear;     // against the closed form
};

// The launch as typed: angle in degrees, weight, resistance and speed.
struct Launch {
    double angle_degrees;
    double m;
    double r;
    double Vo;
};

// `tolerance` is the quadratic reference's, absolute and relative; a run
// stops after `max_points` (the program's cap) and is then marked `cut`.
StepFigures study_step(const Launch& launch, double step, long double tolerance = 1e-14L,
                       std::int64_t max_points = max_points_per_run);

// ln(d_before / d) / ln(step_before / step): how fast the deviation falls.
double observed_order(double step_before, double d_before, double step, double d);

// The least-squares slope of ln d against ln step over the pairs whose d
// is positive and finite; NaN with fewer than two.
double fitted_order(const std::vector<double>& steps, const std::vector<double>& deviations);
