#include "python/flight_arrays.h"

#include <cmath>
#include <tuple>
#include <utility>

#include "common/flight.h"
#include "reading/trajectory_summary.h"
#include "models/models.h"
#include "reading/written_value.h"

namespace {

template <std::size_t K>
FlightArrays arrays_of(const Parameters& p, std::int64_t max_points) {
    FlightArrays f;
    f.method = &methods[K];
    // A point's instant as the models form it: its index, a double, times
    // the step; an integrator's first point stands a step after the launch.
    const std::int64_t first_index = methods[K].after_launch ? 1 : 0;
    const FlightEnd end = fly(
        std::get<K>(model_starts)(p),
        [&](const Point& point, std::int64_t n) {
            f.t.push_back(static_cast<double>(n - 1 + first_index) * p.step);
            f.x.push_back(point.x);
            f.y.push_back(point.y);
            return true;
        },
        max_points);
    f.cut = end.cut;
    f.summary = summary_of_points(f.x.data(), f.y.data(), f.x.size(), methods[K].after_launch);
    SummaryBuilder ends;
    ends.points = f.x.size();
    if (!f.x.empty()) ends.last = as_written(Point{f.x.back(), f.y.back()});
    if (f.x.size() >= 2) ends.before = as_written(Point{f.x[f.x.size() - 2], f.y[f.y.size() - 2]});
    f.flight_time = landing_time(ends, end.points, methods[K].after_launch, p.step);
    return f;
}

template <std::size_t... K>
std::vector<FlightArrays> all_arrays(std::index_sequence<K...>, const Parameters& p, std::int64_t max_points) {
    std::vector<FlightArrays> all;
    (all.push_back(arrays_of<K>(p, max_points)), ...);
    return all;
}

}  // namespace

TrajectorySummary summary_of_points(const double* x, const double* y, std::size_t n, bool after_launch) {
    SummaryBuilder b;
    b.verlet = after_launch;
    b.points = n;
    if (n >= 1) b.last = as_written(Point{x[n - 1], y[n - 1]});
    if (n >= 2) b.before = as_written(Point{x[n - 2], y[n - 2]});
    // The apex without writing every point: writing keeps the order of
    // values, so the largest written height is the largest height written,
    // and the first point at it is among those within a digit's rounding
    // of it.
    std::size_t highest = n;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::isfinite(y[k]) && (highest == n || y[k] > y[highest])) highest = k;
    }
    if (highest < n) {
        const double apex = as_written(y[highest]);
        const double near = y[highest] - std::fabs(y[highest]) * 1e-4;
        for (std::size_t k = 0; k <= highest; ++k) {
            if (std::isfinite(y[k]) && y[k] >= near && as_written(y[k]) == apex) {
                b.apex = apex;
                b.apex_x = as_written(x[k]);
                break;
            }
        }
    }
    return summary_of(b);
}

std::vector<FlightArrays> flight_arrays(const Parameters& p, std::int64_t max_points) {
    return all_arrays(std::make_index_sequence<method_count>(), p, max_points);
}
