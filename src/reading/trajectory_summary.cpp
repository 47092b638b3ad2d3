#include "reading/trajectory_summary.h"

#include <cmath>

#include "common/flight.h"

void add_to_summary(SummaryBuilder& b, Point p) {
    if (std::isfinite(p.y) && (!b.apex || p.y > *b.apex)) {
        b.apex = p.y;
        b.apex_x = p.x;
    }
    b.before = b.last;  // a Verlet flight's first point follows the launch point (0, 0)
    b.last = p;
    ++b.points;
}

TrajectorySummary summary_of(const SummaryBuilder& b) {
    TrajectorySummary s;
    s.points = b.points;
    s.flight_steps = b.verlet ? b.points : b.points - 1;
    s.apex = b.apex;
    if (b.apex) s.apex_x = b.apex_x;
    const bool has_before = b.points >= 2 || (b.verlet && b.points == 1);
    if (has_before && b.last.y < 0 && b.before.y >= 0 && std::isfinite(b.last.x) &&
        std::isfinite(b.before.x)) {
        s.range = ground_crossing(b.before.x, b.before.y, b.last.x, b.last.y);
    }
    return s;
}

void add_pair(std::optional<double>& largest, Point verlet, Point exact) {
    const double d = std::hypot(verlet.x - exact.x, verlet.y - exact.y);
    if (std::isfinite(d) && (!largest || d > *largest)) largest = d;
}
