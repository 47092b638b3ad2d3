#include "frontend/run_sequence.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A point source that plays back a list of heights (x counts the points)
// and then stays at height 1.
struct Script {
    std::vector<double> heights;
    std::size_t n = 0;
};

Point next_point(Script& s) {
    const double y = s.n < s.heights.size() ? s.heights[s.n] : 1.0;
    ++s.n;
    return {static_cast<double>(s.n), y};
}

struct Written {
    bool complete;
    std::string text;
    std::string err;
};

Written run_script(std::vector<double> heights, std::int64_t max_points = max_points_per_run) {
    char path[] = "/tmp/trajectory-run-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, path, " ", 3);
    Script source{std::move(heights)};
    std::ostringstream err;
    const bool complete = run_trajectory(source, *file, err, max_points);
    EXPECT_TRUE(close_trajectory_file(*file));
    EXPECT_TRUE(replace_trajectory_file(*file));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    return {complete, text.str(), err.str()};
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(RunTrajectory, EndsWithTheFirstPointBelowTheGround) {
    const Written w = run_script({0, 2, 0.5, -0.25, 3});
    EXPECT_TRUE(w.complete);
    EXPECT_EQ(w.text, "1 0\n2 2\n3 0.5\n4 -0.25\n");
}

TEST(RunTrajectory, NegativeZeroIsNotBelowTheGround) {
    EXPECT_EQ(run_script({-0.0, -1}).text, "1 -0\n2 -1\n");
}

TEST(RunTrajectory, EndsAfterAHeightThatIsNoNumber) {
    EXPECT_EQ(run_script({1, nan, 1}).text, "1 1\n2 nan\n");
}

TEST(RunTrajectory, EndsAtAnInfiniteHeight) {
    EXPECT_EQ(run_script({1, inf, 1}).text, "1 1\n2 inf\n");
    EXPECT_EQ(run_script({1, -inf}).text, "1 1\n2 -inf\n");
}

TEST(RunTrajectory, AFlightThatNeverComesDownIsCutAndReported) {
    const Written w = run_script({}, 3);
    EXPECT_FALSE(w.complete);
    EXPECT_EQ(w.text, "1 1\n2 1\n3 1\n");
    EXPECT_NE(w.err.find("stops after 3 points"), std::string::npos);
}

TEST(RunTrajectory, AFlightLandingOnTheLastAllowedPointIsComplete) {
    const Written w = run_script({1, 1, -1}, 3);
    EXPECT_TRUE(w.complete);
    EXPECT_EQ(w.err, "");
}

TEST(RunTrajectory, ManyBuffersOfTextArriveWhole) {
    std::vector<double> heights(20000, 0.125);
    heights.push_back(-1);
    const Written w = run_script(heights);
    EXPECT_EQ(std::count(w.text.begin(), w.text.end(), '\n'), 20001);
    EXPECT_EQ(w.text.substr(w.text.size() - 9), "20001 -1\n");
}

TEST(TrajectoryFile, AFileThatCannotBeCreatedKeepsTheReason) {
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, "/", " ", 3);
    EXPECT_EQ(file->error, EISDIR);
    EXPECT_FALSE(close_trajectory_file(*file));
}

TEST(TrajectoryFile, AFullDiskShowsWhenTheTextIsWritten) {
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, "/dev/full", " ", 3);
    ASSERT_EQ(file->error, 0);
    Script one_point{{-1}};
    std::ostringstream err;
    run_trajectory(one_point, *file, err);
    EXPECT_FALSE(close_trajectory_file(*file));
    EXPECT_EQ(file->error, ENOSPC);
}

}  // namespace
