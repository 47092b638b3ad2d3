#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/flight.h"
#include "models/parameters.h"
#include "study/variants.h"

// How far each Verlet integrator strays from a reference of its own law,
// at one time step: the integrator run in the program's arithmetic, every
// point held against the reference at its instant (Verlet point k stands
// at t = (k + 1) * step).

// The error columns a note can say rounding sets, each judged on its own.
enum RoundedColumn : unsigned {
    rounded_deviation = 1,
    rounded_range = 2,
    rounded_apex = 4,
    rounded_flight_time = 8,
};

struct MethodFigures {
    Variant variant{};
    std::int64_t points = 0;
    double max_deviation = 0;      // largest distance from the reference at the same instant
    double range = 0;              // where the Verlet path crosses 0, interpolated; NaN if it does not
    double reference_range = 0;    // where the reference comes down, to full precision
    double range_error = 0;        // range - reference_range
    double apex = 0;               // the run's apex height (the vertex through its highest point)
    double apex_error = 0;         // apex - the reference's apex height
    double flight_time = 0;        // the run's landing time, interpolated as the range is
    double flight_time_error = 0;  // flight_time - the reference's
    double reference_apex = 0;
    double reference_flight_time = 0;
    // The same landing rule applied to the reference sampled at the run's
    // own instants, minus the reference's true range and flight time: the
    // share of range_error and flight_time_error the rule makes, whatever
    // the integrator.
    double range_rule_error = 0;
    double flight_time_rule_error = 0;
    bool cut = false;       // the run reached the point cap before it came down
    bool overflow = false;  // the run left the range of a double
    // The law has no finite solution past this instant, which the run
    // went past: nothing to hold it against there. NaN otherwise.
    double no_reference_past = std::numeric_limits<double>::quiet_NaN();
    // Fewer than ten points, or landing before half or after one and a
    // half times the reference's flight time: not yet where the error falls
    // as a power of the step.
    bool coarse = false;
    // h (r/m) F past the variant's stability limit (variants.h).
    bool unstable = false;
    // The reference's own tolerance, over the flight's size, is more than a
    // tenth of the max deviation: the reference, not the run, may set it.
    bool reference_limited = false;
    // The columns (RoundedColumn) where the same run carried in long double
    // is more than a tenth of the column's error away: rounding, not the
    // step, sets them.
    unsigned rounded = 0;
    double rounding_distance = 0;  // the largest distance of the two runs at one instant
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

// The steps --richardson takes unless told others: h, h/2, h/4.
inline constexpr const char* richardson_steps = "0.004,0.002,0.001";

// The steps trajectory-study takes unless told others.
inline constexpr const char* default_steps = "0.1,0.05,0.02,0.01,0.005,0.002,0.001,0.0005,0.0002,0.0001";

// The program's two integrators, quadratic law first; with `variants`
// each law's four variants follow its integrator, and with `classic` every
// other integrator of the table (study/integrators.h) under that law.
std::vector<Variant> studied_methods(bool variants, bool classic = false);

// Told every `points_between_reports` points of a run how far it is; the
// methods run side by side, so it is called from several threads. It
// returns false to stop the runs (their figures are then of no use).
using RunProgress = std::function<bool(const char* method, std::int64_t points)>;
inline constexpr std::int64_t points_between_reports = 1 << 16;

// `tolerance` is the quadratic reference's, absolute and relative; a run
// stops after `max_points` (the program's cap) and is then marked `cut`.
// Each method runs in a thread of its own where one can be started.
StepFigures study_step(const Launch& launch, double step, const std::vector<Variant>& methods,
                       long double tolerance = 1e-14L, std::int64_t max_points = max_points_per_run,
                       const RunProgress& progress = nullptr);

// The error along the flight at one step: each method's distance from the
// reference of its law at every instant t = k step, handed to `row` an
// instant at a time, NaN for a method whose run has ended (by the
// program's rule, or past where the reference has a value). All methods
// run in one loop, so memory stays the same whatever the step.
using AlongRow = std::function<void(double t, const std::vector<double>& errors)>;
void error_along(const Launch& launch, double step, const std::vector<Variant>& methods, const AlongRow& row,
                 long double tolerance = 1e-14L, std::int64_t max_points = max_points_per_run);

// The note on a row whose figures say little about the step: "one point"
// or "two points" (fewer than three), "cut at N points", "overflow", "no
// reference past t=T", "coarse", "unstable", "reference" (the reference's
// tolerance is within a tenth of the max deviation), and "rounding (COLUMNS)"
// naming the columns rounding sets, joined by "; "; empty for a row that
// speaks for its step.
std::string note_of(const MethodFigures& f);

// Whether a note covers the row's max deviation (every note but a
// rounding one that leaves it out): then it has no order and stays out of
// the fit.
bool deviation_noted(const MethodFigures& f);

// The order of method `method` at step `k` of `all` against the step
// before it: a noted row has no order, nor has the row after it, for then
// the step does not set the deviation. NaN where there is none.
double order_at(const std::vector<StepFigures>& all, std::size_t k, std::size_t method);

// A method's order fitted over its asymptotic range: the rows whose
// deviation no note covers and is a positive finite number, and of those
// the finest run of at least three consecutive steps whose local orders
// agree within `agreement`, as far towards the coarse steps as they go on
// agreeing (two such steps alone are taken as they are). The steps it
// took, and the slope (NaN where none); `disagree` when there were steps
// enough but no local orders that agree.
struct Fit {
    double order;
    std::vector<double> steps;
    bool disagree = false;
};
inline constexpr double local_orders_agree_within = 0.2;
Fit fit_of(const std::vector<StepFigures>& all, std::size_t method);

// Richardson's estimate of one quantity from its values at steps h, h/2
// and h/4, without a reference: the observed order p = log2((Q(h) -
// Q(h/2)) / (Q(h/2) - Q(h/4))), the extrapolated value Q(h/4) + (Q(h/4) -
// Q(h/2)) / (2^p - 1), and the fine grid-convergence index with e =
// (Q(h/4) - Q(h/2)) / Q(h/4). `asymptotic` is the check that the three
// steps lie where the error falls as the method's own order q: p within
// a tenth of q. There the GCI is 1.25 |e| / (2^min(p, q) - 1), an order
// above the method's own never trusted; elsewhere Roache's safety factor
// 3 with the method's own order, 3 |e| / (2^q - 1). NaN where the
// differences give no order.
struct RichardsonEstimate {
    double order;
    double extrapolated;
    double gci;
    bool asymptotic;
};
RichardsonEstimate richardson(double coarse, double medium, double fine, double own_order);

// The order a method has by its construction: its row's; a position
// Verlet form 2 with both changes, else 1.
inline double own_order(Variant v) {
    if (v.integrator != position_verlet) return integrators[v.integrator].order;
    return v.start && v.velocity ? 2 : 1;
}

// The quantities Richardson's estimates are made for, with each one's
// value in a row, the reference's, and the landing rule's share of its
// error (null where the rule takes no part). The landing rule's own error
// falls as step^2 with a coefficient that jumps with where the last step
// falls, so that share is taken out first: what is left is the path's.
struct EstimatedQuantity {
    const char* name;
    double MethodFigures::*value;
    double MethodFigures::*reference;
    double MethodFigures::*rule_share;
};
inline constexpr EstimatedQuantity estimated_quantities[] = {
    {"range", &MethodFigures::range, &MethodFigures::reference_range, &MethodFigures::range_rule_error},
    {"apex", &MethodFigures::apex, &MethodFigures::reference_apex, nullptr},
    {"flight time", &MethodFigures::flight_time, &MethodFigures::reference_flight_time,
     &MethodFigures::flight_time_rule_error},
};

// A row's value of `q`, the landing rule's share taken out where it is known.
double estimated_value(const MethodFigures& row, const EstimatedQuantity& q);

// The finest three steps h, h/2, h/4 of `steps` (indices into it, coarse
// first); none where the list has no such three.
std::optional<std::array<std::size_t, 3>> richardson_triple(const std::vector<double>& steps);

// The height of the vertex of the parabola through three heights one step
// apart, the middle one the highest; the middle one itself where the
// three do not bend down around it.
double vertex_height(double before, double highest, double after);

// ln(d_before / d) / ln(step_before / step): how fast the deviation falls.
double observed_order(double step_before, double d_before, double step, double d);

// The least-squares slope of ln d against ln step over the pairs whose d
// is positive and finite; NaN with fewer than two.
double fitted_order(const std::vector<double>& steps, const std::vector<double>& deviations);
