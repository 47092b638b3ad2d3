#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/flight.h"
#include "models/parameters.h"
#include "study/variants.h"

// How far each Verlet integrator strays from a reference of its own law,
// at one time step: the integrator run in the program's arithmetic, every
// point held against the reference at its instant (Verlet point k stands
// at t = (k + 1) * step).

struct MethodFigures {
    Variant variant{};
    std::int64_t points = 0;
    double max_deviation = 0;      // largest distance from the reference at the same instant
    double range = 0;              // where the Verlet path crosses 0, interpolated; NaN if it does not
    double reference_range = 0;    // where the reference comes down, to full precision
    double range_error = 0;        // range - reference_range
    double apex_error = 0;         // apex height of the run - the reference's
    double flight_time_error = 0;  // landing time of the run, interpolated - the reference's
    bool cut = false;              // the run reached the point cap before it came down
    bool overflow = false;         // the run left the range of a double
    // The law has no finite solution past this instant, which the run
    // went past: nothing to hold it against there. NaN otherwise.
    double no_reference_past = std::numeric_limits<double>::quiet_NaN();
    // The same run carried in long double strays from this one by more
    // than a tenth of its max deviation: rounding, not the step, sets it.
    bool rounding = false;
};

struct StepFigures {
    double step = 0;
    std::vector<MethodFigures> methods;  // in the order asked for
};

// The launch as typed: angle in degrees, weight, resistance and speed.
struct Launch {
    double angle_degrees;
    double m;
    double r;
    double Vo;
};

// The steps trajectory-study takes unless told others.
inline constexpr const char* default_steps = "0.1,0.05,0.02,0.01,0.005,0.002,0.001,0.0005,0.0002,0.0001";

// The program's two integrators, quadratic law first; with `variants`
// each law's three variants follow its integrator.
std::vector<Variant> studied_methods(bool variants);

// Told every `points_between_reports` points of a run how far it is; the
// methods run side by side, so it is called from several threads.
using RunProgress = std::function<void(const char* method, std::int64_t points)>;
inline constexpr std::int64_t points_between_reports = 1 << 16;

// `tolerance` is the quadratic reference's, absolute and relative; a run
// stops after `max_points` (the program's cap) and is then marked `cut`.
// Each method runs in a thread of its own where one can be started.
StepFigures study_step(const Launch& launch, double step, const std::vector<Variant>& methods,
                       long double tolerance = 1e-14L, std::int64_t max_points = max_points_per_run,
                       const RunProgress& progress = nullptr);

// The note on a row whose figures say little about the step: "one point"
// or "two points" (fewer than three), "cut at N points", "overflow", "no
// reference past t=T", "rounding", joined by "; "; empty for a row that
// speaks for its step.
std::string note_of(const MethodFigures& f);

// The order of method `method` at step `k` of `all` against the step
// before it: a noted row has no order, nor has the row after it, for then
// the step does not set the deviation. NaN where there is none.
double order_at(const std::vector<StepFigures>& all, std::size_t k, std::size_t method);

// A method's order fitted over the rows without a note whose deviation is
// a positive finite number: the steps it took, and the slope (NaN with
// fewer than two).
struct Fit {
    double order;
    std::vector<double> steps;
};
Fit fit_of(const std::vector<StepFigures>& all, std::size_t method);

// The height of the vertex of the parabola through three heights one step
// apart, the middle one the highest; the middle one itself where the
// three do not bend down around it.
double vertex_height(double before, double highest, double after);

// ln(d_before / d) / ln(step_before / step): how fast the deviation falls.
double observed_order(double step_before, double d_before, double step, double d);

// The least-squares slope of ln d against ln step over the pairs whose d
// is positive and finite; NaN with fewer than two.
double fitted_order(const std::vector<double>& steps, const std::vector<double>& deviations);
