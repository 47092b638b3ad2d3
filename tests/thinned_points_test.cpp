// Thinning a flight for drawing: bounded, in order, a subset of the
// flight's own points, the first and the last always among them.
#include "drawing/thinned_points.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

TEST(ThinnedPoints, KeepsTheFirstAndLastAndStaysWithinItsLimit) {
    // Counts on either side of the limit and of its doublings.
    for (const std::size_t count : {1, 2, 3, 99, 100, 101, 199, 200, 201, 1000, 12345}) {
        ThinnedPoints t;
        t.limit = 100;
        for (std::size_t k = 0; k < count; ++k) offer_point(t, Point{static_cast<double>(k), -1.0 * k});
        const std::vector<Point> kept = kept_points(t);
        const std::string at = "count " + std::to_string(count);
        ASSERT_FALSE(kept.empty()) << at;
        EXPECT_EQ(kept.front().x, 0.0) << at;
        EXPECT_EQ(kept.back().x, static_cast<double>(count - 1)) << at;
        EXPECT_LE(kept.size(), t.limit + 1) << at;  // the landing may come on top
        if (count <= t.limit) {
            EXPECT_EQ(kept.size(), count) << at;
        }
        for (std::size_t k = 0; k < kept.size(); ++k) {
            EXPECT_EQ(kept[k].y, -kept[k].x) << at << ": a point of the flight's own";
            if (k > 0) {
                EXPECT_LT(kept[k - 1].x, kept[k].x) << at << ": in order, none twice";
            }
        }
        // Evenly spread: no gap wider than twice the stride.
        for (std::size_t k = 1; k + 1 < kept.size(); ++k)
            EXPECT_LE(kept[k].x - kept[k - 1].x, static_cast<double>(t.stride)) << at;
    }
}

}  // namespace
