// The one rule a flight stops by, as fly() follows it and as FlightSteps
// gives it one point at a time: the same points, the same end, at each
// edge of the rule (the ground, a height no number, +infinity, the cap).
#include "domain/flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scripted_flight.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct FlightCase {
    // cppcheck-suppress unusedStructMember ; read through the test's name generator
    const char* name;
    std::vector<double> heights;
    std::int64_t max_points;
    std::int64_t points;  // how many it has
    bool cut;             // stopped at the cap, not come down
};

const FlightCase flight_cases[] = {
    {"LandsBelowTheGround", {1, 0.5, -0.1}, 100, 3, false},
    {"TheGroundItselfIsNoLanding", {0, 0, -0.0, -1e-300}, 100, 4, false},
    {"AHeightNoNumberEndsIt", {1, nan}, 100, 2, false},
    {"InfinityEndsIt", {1, inf}, 100, 2, false},
    {"MinusInfinityEndsIt", {1, -inf}, 100, 2, false},
    {"CutAtTheCap", {}, 3, 3, true},
    {"LandsAtTheCapItself", {1, 1, -1}, 3, 3, false},
    {"LandsJustPastTheCap", {1, 1, 1, -1}, 3, 3, true},
    {"ACapOfOne", {}, 1, 1, true},
    {"ACapOfNone", {}, 0, 0, true},
};

class FlightEnds : public testing::TestWithParam<FlightCase> {};

TEST_P(FlightEnds, FlyAndItsStepsGiveTheSamePointsAndEnd) {
    const FlightCase& c = GetParam();
    std::vector<double> flown;
    const FlightEnd end = fly(
        ScriptedFlight{c.heights},
        [&](const Point& p, std::int64_t n) {
            EXPECT_EQ(n, static_cast<std::int64_t>(flown.size()) + 1);
            flown.push_back(p.x);
            return true;
        },
        c.max_points);
    EXPECT_EQ(end.points, c.points);
    EXPECT_EQ(end.cut, c.cut);
    EXPECT_FALSE(end.stopped);
    EXPECT_EQ(static_cast<std::int64_t>(flown.size()), c.points);

    FlightSteps<ScriptedFlight> steps{ScriptedFlight{c.heights}, c.max_points};
    std::vector<double> stepped;
    Point p{};
    while (steps.next(p)) stepped.push_back(p.x);
    EXPECT_EQ(stepped, flown);
    EXPECT_EQ(steps.points, c.points);
    EXPECT_TRUE(steps.over);
    EXPECT_FALSE(steps.next(p)) << "a point after the end";
}

INSTANTIATE_TEST_SUITE_P(Rule, FlightEnds, testing::ValuesIn(flight_cases),
                         [](const testing::TestParamInfo<FlightCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FlightEnds, AnObserverThatStopsEndsItThere) {
    const FlightEnd end =
        fly(ScriptedFlight{{1, 1, 1, -1}}, [](const Point&, std::int64_t n) { return n < 2; });
    EXPECT_EQ(end.points, 2);
    EXPECT_TRUE(end.stopped);
    EXPECT_FALSE(end.cut);
}

TEST(FlightEnds, ItCameDownOnlyFromAtOrAboveTheGroundToBelow) {
    const struct {
        double before, last;
        bool came_down;
    } cases[] = {
        {1, -1, true},   {0, -1, true},    {-0.0, -1, true}, {1, 0, false},
        {-1, -2, false}, {nan, -1, false}, {1, nan, false},  {inf, -1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(came_down_between(c.before, c.last), c.came_down) << c.before << " then " << c.last;
}

}  // namespace
