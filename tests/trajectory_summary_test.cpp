/*
 * Feeds points one at a time to a SummaryBuilder and checks the range, apex and step count that
 * summary_of draws from them. The flights are small enough to work out by hand, and some hold NaN
 * or infinity or stop before landing, where a result must stay empty. The Deviation tests do the
 * same for add_pair, which keeps a running maximum in an optional.
 */
#include "reading/trajectory_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// y = x - x^2/4 sampled at x = 0..5: lands at x = 4, apex 1.
const std::vector<Point> parabola{{0, 0}, {1, 0.75}, {2, 1}, {3, 0.75}, {4, 0}, {5, -1.25}};

// The verlet flag is set before the first point is added, since it changes where the flight is
// taken to begin.
TrajectorySummary summarize(const std::vector<Point>& points, bool verlet) {
    SummaryBuilder b;
    b.verlet = verlet;
    for (const Point& p : points) add_to_summary(b, p);
    return summary_of(b);
}

TEST(Summarize, RangeApexAndStepsOfAKnownParabola) {
    const TrajectorySummary s = summarize(parabola, false);
    EXPECT_EQ(s.points, 6U);
    EXPECT_EQ(s.flight_steps, 5U);
    ASSERT_TRUE(s.range && s.apex);
    // The last two points are (4, 0) and (5, -1.25), so the crossing is 4 + 1 * 0 / (0 + 1.25) =
    // 4.
    EXPECT_EQ(*s.range, 4);
    EXPECT_EQ(*s.apex, 1);
    EXPECT_EQ(s.apex_x, 2);
}

TEST(Summarize, RangeIsInterpolatedBetweenTheLastTwoPoints) {
    const TrajectorySummary s = summarize({{0, 0}, {1, 3}, {2, -1}}, false);
    ASSERT_TRUE(s.range);
    EXPECT_EQ(*s.range, 1.75);  // 1 + 1 * 3 / (3 + 1)
}

TEST(Summarize, AVerletFlightCountsFromOneStepAfterLaunch) {
    const TrajectorySummary s = summarize({{1, 3}, {2, -1}}, true);
    EXPECT_EQ(s.flight_steps, 2U);
    // A single Verlet line crosses the ground from the launch point.
    const TrajectorySummary one = summarize({{2, -2}}, true);
    EXPECT_EQ(one.flight_steps, 1U);
    ASSERT_TRUE(one.range);
    // From the launch at (0, 0) to (2, -2): 0 + 2 * 0 / (0 + 2) = 0.
    EXPECT_EQ(*one.range, 0);
}

TEST(Summarize, NoRangeWithoutALandingAndNoApexWithoutAFiniteHeight) {
    const double nan = std::nan("");
    EXPECT_FALSE(summarize({{0, 0}, {1, nan}}, false).range);
    EXPECT_FALSE(summarize({{nan, nan}}, false).range);
    EXPECT_FALSE(summarize({{nan, nan}}, false).apex);
    EXPECT_FALSE(summarize({{nan, nan}}, false).apex_x);
    EXPECT_FALSE(summarize({{0, 1}, {1, 2}}, false).range);  // cut before landing
}

TEST(Summarize, TheApexIsTheLargestFiniteHeight) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The height 2 comes at x = 1 and again at x = 3, so an equal height must not move the apex.
    const TrajectorySummary s = summarize({{0, 0}, {1, 2}, {2, inf}, {3, 2}}, false);
    ASSERT_TRUE(s.apex);
    EXPECT_EQ(*s.apex, 2);
    EXPECT_EQ(s.apex_x, 1) << "where the first point at that height stands";
}

TEST(Deviation, LeavesOutPairsAtInfinity) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::optional<double> largest;
    add_pair(largest, {1, 1.5}, {1, 1});
    // An infinite distance would otherwise become the maximum and hide the 0.5 found before it.
    add_pair(largest, {2, inf}, {2, 1});
    add_pair(largest, {inf, inf}, {3, 1});
    ASSERT_TRUE(largest);
    EXPECT_EQ(*largest, 0.5);
}

TEST(Deviation, IsTheLargestDistanceOfAnyPairThatIsANumber) {
    std::optional<double> largest;
    // A distance of 0 is still a result: the optional is empty only while no pair has counted.
    add_pair(largest, {1, 1}, {1, 1});
    add_pair(largest, {2, 1.5}, {2, 1});
    add_pair(largest, {std::nan(""), 0}, {9, 9});
    add_pair(largest, {3, -1}, {3, -1});
    ASSERT_TRUE(largest);
    EXPECT_EQ(*largest, 0.5);
}

}  // namespace
