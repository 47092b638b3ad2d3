#include "study/study.h"

#include <cmath>
#include <limits>

#include "frontend/run_sequence.h"
#include "models/verlet.h"
#include "reading/trajectory_summary.h"
#include "study/reference.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Runs `source` with the program's stopping rule and holds each point
// against `reference`.
template <class Source, class Reference>
MethodFigures follow(Source source, Reference& reference, double step, std::int64_t max_points) {
    MethodFigures f;
    long double largest = 0;
    // The range as trajectory-compare takes it from the files: between the
    // last two points, the launch point before the first.
    SummaryBuilder path;
    path.verlet = true;
    double y = 0;
    while (y >= 0 && y < std::numeric_limits<double>::infinity() && f.points < max_points) {
        const Point p = next_point(source);
        const ReferencePoint r = reference.at(static_cast<long double>(f.points + 1) * step);
        const long double d = std::hypot(p.x - r.x, p.y - r.y);
        if (d > largest || std::isnan(d)) largest = d;
        add_point(path, p);
        y = p.y;
        ++f.points;
    }
    f.cut = y >= 0 && y < std::numeric_limits<double>::infinity();
    f.max_deviation = static_cast<double>(largest);
    f.range = finish(path).range.value_or(not_a_number);
    f.reference_range = static_cast<double>(reference.range());
    f.range_error = f.range - f.reference_range;
    return f;
}

}  // namespace

StepFigures study_step(const Launch& launch, double step, long double tolerance, std::int64_t max_points) {
    const Parameters p = typed_parameters(step, launch.angle_degrees, launch.m, launch.r, launch.Vo);
    StepFigures figures;
    figures.step = step;
    QuadraticReference quadratic(p, tolerance);
    figures.quadratic = follow(start_quadratic_verlet(p), quadratic, step, max_points);
    LinearReference linear(p);
    figures.linear = follow(start_linear_verlet(p), linear, step, max_points);
    return figures;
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
