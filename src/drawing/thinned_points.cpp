/*
 * Thins a stream of points as it arrives. Call kept_points once, after the last offer_point: it
 * moves the list out.
 */
#include "drawing/thinned_points.h"

#include <utility>

void offer_point(ThinnedPoints& t, Point p) {
    if (t.seen % t.stride == 0) {
        if (t.kept.size() == t.limit) {
            // Keep points 0, 2, 4, ... of those held: every (2 * stride)-th.
            std::size_t to = 0;
            for (std::size_t from = 0; from < t.kept.size(); from += 2) t.kept[to++] = t.kept[from];
            t.kept.resize(to);
            t.stride *= 2;
        }
        // Tested again because the stride may just have doubled: with a limit of 3, point 3 is
        // dropped.
        if (t.seen % t.stride == 0) t.kept.push_back(p);
    }
    t.last = p;
    ++t.seen;
}

std::vector<Point> kept_points(ThinnedPoints& t) {
    if (t.seen > 0 && (t.seen - 1) % t.stride != 0) t.kept.push_back(t.last);
    return std::move(t.kept);
}
