#include "reading/trajectory_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Writes `text` to a temporary file and reads its points back.
struct FileRead {
    bool ok;
    std::vector<Point> points;
    std::string error;
};

FileRead read_text(const std::string& text) {
    const test_support::ScopedTempDir dir;
    test_support::write_file(dir / "F.txt", text);
    FileRead r{};
    TrajectoryReader reader;
    r.ok = open_trajectory(reader, (dir / "F.txt").string(), "F.txt", r.error);
    Point p{};
    while (r.ok && read_point(reader, p, r.error)) r.points.push_back(p);
    r.ok = r.ok && r.error.empty();
    return r;
}

TrajectorySummary summarize(const std::vector<Point>& points, bool verlet) {
    SummaryBuilder b;
    b.verlet = verlet;
    for (const Point& p : points) add_point(b, p);
    return finish(b);
}

TEST(ReadTrajectory, ReadsTheProgramsLinesIncludingNanAndInf) {
    const FileRead r = read_text("0    0\n1.5    -0\n2e-005   inf\n-inf   nan\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.points.size(), 4U);
    EXPECT_EQ(r.points[1].x, 1.5);
    EXPECT_EQ(r.points[2].x, 2e-5);
    EXPECT_TRUE(std::isinf(r.points[2].y));
    EXPECT_TRUE(std::isnan(r.points[3].y));
}

TEST(ReadTrajectory, MalformedFilesNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0    0\n1.5    abc\n", "F.txt:2: expected two numbers, found \"1.5    abc\""},
        {"0    0\n\n", "F.txt:2: expected two numbers, found \"\""},
        {"7\n", "F.txt:1: expected two numbers, found \"7\""},
        {"1 2 3\n", "F.txt:1: more than two numbers in \"1 2 3\""},
        {"1,5    2\n", "F.txt:1: expected two numbers, found \"1,5    2\""},
        // The program ends every line: without its end the file was cut.
        {"0    0\n1    -1", "F.txt:2: a last line without its line end: \"1    -1\""},
        {"0    0\n1.0936", "F.txt:2: a last line without its line end: \"1.0936\""},
    };
    for (const auto& c : cases) {
        const FileRead r = read_text(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(ReadTrajectory, TakesOnlyTheNumberFormsTheProgramWrites) {
    const struct {
        const char* line;
        bool taken;
    } cases[] = {
        {"1e-005    -1.25e+006", true},
        {"-0    .5", true},
        {"7.    1E2", true},
        {"0x10    1", false},
        {"infinity    1", false},
        {"nan(123)    1", false},
        {"1e999    1", false},
        {"1+2", false},
        {"1-2", false},
        {"1    2\r", true},  // a CRLF line end
        {"+1    2", false},
        {"1e    2", false},
        {"-nan    1", false},
        {"1.2.3    4", false},
    };
    for (const auto& c : cases) {
        const FileRead r = read_text(std::string(c.line) + "\n");
        EXPECT_EQ(r.ok, c.taken) << c.line;
    }
    // The fast path and the exact reading agree to the last bit.
    const FileRead r = read_text("0.1    1.79769e+308\n9007199254740993    4.94066e-324\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.points[0].x, 0.1);
    EXPECT_EQ(r.points[0].y, 1.79769e+308);
    EXPECT_EQ(r.points[1].x, 9007199254740992.0);
    EXPECT_EQ(r.points[1].y, 4.94066e-324);
}

TEST(ReadTrajectory, ManyBlocksOfLinesReadWhole) {
    std::string text;
    for (int k = 0; k < 100000; ++k) text += std::to_string(k) + "    -0.5\n";
    const FileRead r = read_text(text);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.points.size(), 100000U);
    EXPECT_EQ(r.points[99999].x, 99999);
}

TEST(ReadTrajectory, AMissingFileSaysSo) {
    TrajectoryReader reader;
    std::string error;
    EXPECT_FALSE(open_trajectory(reader, "/nonexistent/F.txt", "F.txt", error));
    EXPECT_EQ(error, "F.txt: cannot open: No such file or directory");
}

// y = x - x^2/4 sampled at x = 0..5: lands at x = 4, apex 1.
const std::vector<Point> parabola{{0, 0}, {1, 0.75}, {2, 1}, {3, 0.75}, {4, 0}, {5, -1.25}};

TEST(Summarize, RangeApexAndStepsOfAKnownParabola) {
    const TrajectorySummary s = summarize(parabola, false);
    EXPECT_EQ(s.points, 6U);
    EXPECT_EQ(s.flight_steps, 5U);
    ASSERT_TRUE(s.range && s.apex);
    EXPECT_EQ(*s.range, 4);
    EXPECT_EQ(*s.apex, 1);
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
    EXPECT_EQ(*one.range, 0);
}

TEST(Summarize, NoRangeWithoutALandingAndNoApexWithoutAFiniteHeight) {
    const double nan = std::nan("");
    EXPECT_FALSE(summarize({{0, 0}, {1, nan}}, false).range);
    EXPECT_FALSE(summarize({{nan, nan}}, false).range);
    EXPECT_FALSE(summarize({{nan, nan}}, false).apex);
    EXPECT_FALSE(summarize({{0, 1}, {1, 2}}, false).range);  // cut before landing
}

TEST(Summarize, TheApexIsTheLargestFiniteHeight) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const TrajectorySummary s = summarize({{0, 0}, {1, 2}, {2, inf}}, false);
    ASSERT_TRUE(s.apex);
    EXPECT_EQ(*s.apex, 2);
}

TEST(Deviation, LeavesOutPairsAtInfinity) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::optional<double> largest;
    add_pair(largest, {1, 1.5}, {1, 1});
    add_pair(largest, {2, inf}, {2, 1});
    add_pair(largest, {inf, inf}, {3, 1});
    ASSERT_TRUE(largest);
    EXPECT_EQ(*largest, 0.5);
}

TEST(Deviation, IsTheLargestDistanceOfAnyPairThatIsANumber) {
    std::optional<double> largest;
    add_pair(largest, {1, 1}, {1, 1});
    add_pair(largest, {2, 1.5}, {2, 1});
    add_pair(largest, {std::nan(""), 0}, {9, 9});
    add_pair(largest, {3, -1}, {3, -1});
    ASSERT_TRUE(largest);
    EXPECT_EQ(*largest, 0.5);
}

}  // namespace
