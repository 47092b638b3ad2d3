/*
 * Turns the state a SummaryBuilder has gathered into figures, with no need of the whole path.
 * Range and landing time both come from its last two points, the one crossing height 0 along x,
 * the other along time.
 */
#include "reading/trajectory_summary.h"

#include <cmath>

#include "domain/flight.h"

TrajectorySummary summary_of(const SummaryBuilder& b) {
    TrajectorySummary s;
    s.points = b.points;
    s.flight_steps = b.verlet ? b.points : b.points - 1;
    s.apex = b.apex;
    if (b.apex) s.apex_x = b.apex_x;
    const bool has_before = b.points >= 2 || (b.verlet && b.points == 1);
    if (has_before && came_down_between(b.before.y, b.last.y) && std::isfinite(b.last.x) &&
        std::isfinite(b.before.x)) {
        s.range = ground_crossing(b.before.x, b.before.y, b.last.x, b.last.y);
    }
    return s;
}

void add_pair(std::optional<double>& largest, Point verlet, Point exact) {
    const double d = std::hypot(verlet.x - exact.x, verlet.y - exact.y);
    // An infinite or NaN distance is dropped first: a NaN stored here would stay, as no d compares
    // greater than it.
    if (std::isfinite(d) && (!largest || d > *largest)) largest = d;
}

std::optional<double> landing_time(const SummaryBuilder& summary, std::int64_t count, bool after_launch,
                                   double step) {
    const bool has_before = count >= 2 || (after_launch && count == 1);
    const Point& before = summary.before;
    const Point& last = summary.last;
    if (!has_before || !came_down_between(before.y, last.y)) return std::nullopt;
    // With count 5 and step 0.1 the crossing lies between t = 0.4 and 0.5 after a launch,
    // otherwise between 0.3 and 0.4.
    const double last_index = static_cast<double>(after_launch ? count : count - 1);
    return ground_crossing((last_index - 1) * step, before.y, last_index * step, last.y);
}
