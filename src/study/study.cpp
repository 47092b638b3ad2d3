#include "study/study.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/flight.h"
#include "common/side_by_side.h"
#include "reading/trajectory_summary.h"
#include "study/reference.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Where a run stands among the points it has made: the highest one and
// its neighbours (the launch point before the first), and the last two
// for the landing time (the launch point, at time 0, before the first).
struct Heights {
    double before_highest = 0;
    double highest = -std::numeric_limits<double>::infinity();
    double after_highest = not_a_number;
    bool highest_is_last = false;
    double previous = 0;
    double previous_t = 0;
    double landing_t = not_a_number;
};

void add_height(Heights& h, double y, double t) {
    if (h.highest_is_last) {
        h.after_highest = y;
        h.highest_is_last = false;
    }
    if (y > h.highest) {
        h.before_highest = h.previous;
        h.highest = y;
        h.after_highest = not_a_number;
        h.highest_is_last = true;
    }
    if (y < 0 && h.previous >= 0) {
        // As the range is found: between the last point at or above the
        // ground and the first below.
        h.landing_t = ground_crossing(h.previous_t, h.previous, t, y);
    }
    h.previous = y;
    h.previous_t = t;
}

double apex_of(const Heights& h) {
    if (std::isnan(h.after_highest)) return h.highest;
    return vertex_height(h.before_highest, h.highest, h.after_highest);
}

// The instant past which a reference has no value: the closed form has
// one everywhere.
double reference_end(const LinearReference&) { return not_a_number; }
double reference_end(const QuadraticReference& r) { return static_cast<double>(r.ends()); }

// Runs the method with the program's stopping rule, holds each point
// against `reference`, and beside it the same method carried in long
// double, to see how much of the deviation rounding makes.
template <class Reference>
MethodFigures follow(const Parameters& p, Variant variant, Reference& reference, std::int64_t max_points,
                     const RunProgress& progress) {
    MethodFigures f;
    f.variant = variant;
    auto wide = start_variant<long double>(p, variant);
    long double largest = 0;
    long double rounding = 0;
    // The range as trajectory-compare takes it from the files: between the
    // last two points, the launch point before the first.
    SummaryBuilder path;
    path.verlet = true;
    Heights heights;
    bool finite = true;
    double last_t = 0;
    const FlightEnd end = fly(
        start_variant<double>(p, variant),
        [&](const PointIn<double>& point, std::int64_t points) {
            const PointIn<long double> wide_point = next_point(wide);
            const long double t = static_cast<long double>(points) * p.step;
            const ReferencePoint r = reference.at(t);
            const long double d = std::hypot(point.x - r.x, point.y - r.y);
            if (d > largest || std::isnan(d)) largest = d;
            const long double apart = std::hypot(point.x - wide_point.x, point.y - wide_point.y);
            if (apart > rounding || std::isnan(apart)) rounding = apart;
            add_point(path, {point.x, point.y});
            add_height(heights, point.y, static_cast<double>(t));
            finite = finite && std::isfinite(point.x) && std::isfinite(point.y);
            last_t = static_cast<double>(t);
            if (progress && points % points_between_reports == 0) progress(method_name(variant), points);
            return true;
        },
        max_points);
    f.points = end.points;
    f.cut = end.cut;
    f.max_deviation = static_cast<double>(largest);
    f.overflow = !finite;
    if (reference_end(reference) < last_t) f.no_reference_past = reference_end(reference);
    // Rounding is judged where both runs are numbers to compare.
    f.rounding = !f.overflow && (rounding > largest / 10 || std::isnan(rounding));
    f.range = finish(path).range.value_or(not_a_number);
    f.reference_range = static_cast<double>(reference.range());
    f.range_error = f.range - f.reference_range;
    f.apex_error = static_cast<double>(apex_of(heights) - reference.apex_height());
    f.flight_time_error = static_cast<double>(heights.landing_t - reference.flight_time());
    return f;
}

}  // namespace

std::vector<Variant> studied_methods(bool variants) {
    std::vector<Variant> studied;
    // The program's integrators, in the method table's order.
    for (const Method& m : methods) {
        if (m.exact) continue;
        const Law law = m.law;
        studied.push_back({law, false, false});
        if (!variants) continue;
        studied.push_back({law, true, false});
        studied.push_back({law, false, true});
        studied.push_back({law, true, true});
    }
    return studied;
}

namespace {

MethodFigures study_method(const Parameters& p, Variant variant, long double tolerance,
                           std::int64_t max_points, const RunProgress& progress) {
    if (variant.law == Law::quadratic) {
        QuadraticReference reference(p, tolerance);
        return follow(p, variant, reference, max_points, progress);
    }
    LinearReference reference(p);
    return follow(p, variant, reference, max_points, progress);
}

}  // namespace

StepFigures study_step(const Launch& launch, double step, const std::vector<Variant>& methods,
                       long double tolerance, std::int64_t max_points, const RunProgress& progress) {
    const Parameters p = typed_parameters(step, launch.angle_degrees, launch.m, launch.r, launch.Vo);
    StepFigures figures;
    figures.step = step;
    figures.methods.resize(methods.size());
    side_by_side(methods.size(), [&](std::size_t k) {
        figures.methods[k] = study_method(p, methods[k], tolerance, max_points, progress);
    });
    return figures;
}

std::string note_of(const MethodFigures& f) {
    std::string note;
    const auto add = [&note](const std::string& part) { note += (note.empty() ? "" : "; ") + part; };
    if (f.points < 3) add(f.points == 2 ? "two points" : "one point");
    if (f.cut) add("cut at " + std::to_string(f.points) + " points");
    if (f.overflow) add("overflow");
    if (!std::isnan(f.no_reference_past)) {
        char t[40];
        (void)std::snprintf(t, sizeof t, "%.3g", f.no_reference_past);  // always fits
        add(std::string("no reference past t=") + t);
    }
    if (f.rounding) add("rounding");
    return note;
}

double order_at(const std::vector<StepFigures>& all, std::size_t k, std::size_t method) {
    if (k == 0) return std::nan("");
    const MethodFigures& before = all[k - 1].methods[method];
    const MethodFigures& now = all[k].methods[method];
    if (!note_of(before).empty() || !note_of(now).empty()) return std::nan("");
    return observed_order(all[k - 1].step, before.max_deviation, all[k].step, now.max_deviation);
}

Fit fit_of(const std::vector<StepFigures>& all, std::size_t method) {
    Fit fit{std::nan(""), {}};
    std::vector<double> deviations;
    for (const StepFigures& f : all) {
        const MethodFigures& m = f.methods[method];
        if (!note_of(m).empty() || !(m.max_deviation > 0) || !std::isfinite(m.max_deviation)) continue;
        fit.steps.push_back(f.step);
        deviations.push_back(m.max_deviation);
    }
    if (fit.steps.size() >= 2) fit.order = fitted_order(fit.steps, deviations);
    return fit;
}

double vertex_height(double before, double highest, double after) {
    // y(s) = highest + b s + c s^2 through s = -1, 0, 1.
    const double b = (after - before) / 2;
    const double c = (after + before) / 2 - highest;
    if (!(c < 0) || before > highest || after > highest) return highest;
    return highest - b * b / (4 * c);
}

double observed_order(double step_before, double d_before, double step, double d) {
    return std::log(d_before / d) / std::log(step_before / step);
}

double fitted_order(const std::vector<double>& steps, const std::vector<double>& deviations) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < steps.size() && k < deviations.size(); ++k) {
        if (!(deviations[k] > 0) || !std::isfinite(deviations[k])) continue;
        const double x = std::log(steps[k]);
        const double y = std::log(deviations[k]);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    if (n < 2) return not_a_number;
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}
