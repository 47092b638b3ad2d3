#include "plot/flight_for_chart.h"

#include <cerrno>
#include <climits>
#include <cmath>

#include "domain/methods.h"
#include "drawing/thinned_points.h"
#include "reading/trajectory_reader.h"
#include "reading/trajectory_summary.h"
#include "text/quoted_text.h"

namespace {

// Beyond this the chart's ranges (a margin around the flight) would
// overflow: such points are left out of the chart, and said to be.
constexpr double largest_drawn = 1e300;

bool drawable(const Point& p) { return std::fabs(p.x) <= largest_drawn && std::fabs(p.y) <= largest_drawn; }

// A few thousand points draw any flight smoothly at the chart's size and
// keep an SVG small.
constexpr std::size_t drawn_points = 4000;

}  // namespace

Flight read_flight(const TrajectoryDirectory& dir, std::size_t k) {
    const Method& method = methods[k];
    Flight flight;
    TrajectoryReader reader;
    // The reader's words for a file it cannot take, as trajectory-compare
    // says them.
    if (!open_trajectory(reader, file_path(dir, k), shown_file(dir, k), flight.error)) {
        flight.absent = reader.open_error == ENOENT;
        flight.error += "; left out";
        return flight;
    }
    ThinnedPoints thinned;
    thinned.limit = drawn_points;
    SummaryBuilder summary;
    summary.verlet = method.after_launch;
    Point p{};
    std::size_t too_large = 0;
    while (read_point(reader, p, flight.error)) {
        add_to_summary(summary, p);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (drawable(p)) {
            offer_point(thinned, p);
            if (!flight.apex || p.y > flight.apex->y) flight.apex = p;
        } else {
            ++too_large;
        }
    }
    if (!flight.error.empty()) {
        flight.error += "; left out";
        return flight;
    }
    flight.points = kept_points(thinned);
    const TrajectorySummary s = summary_of(summary);
    if (s.range && std::fabs(*s.range) <= largest_drawn) flight.landing = s.range;
    const std::string name = quoted(shown_file(dir, k), PATH_MAX);
    if (flight.points.empty()) {
        flight.error = name + (too_large > 0 ? " has no point within 1e300 to draw; left out"
                                             : " has no finite point; left out");
    } else if (too_large > 0) {
        flight.note = name + ": " + std::to_string(too_large) + (too_large == 1 ? " point" : " points") +
                      " beyond 1e300 left out of the chart";
    }
    return flight;
}
