/*
 * Plays scripted heights through run_trajectory to pin down when a run stops, then drives
 * run_sequence over the whole method table. The stopping tests go through run_script, which writes
 * a real file in a temporary directory and hands back the result, the file's text and the
 * messages. The sequence test instead moves the process into its own directory, because the output
 * files are named relative to the working directory.
 */
#include "frontend/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "domain/methods.h"
#include "scripted_flight.h"
#include "test_support.h"

namespace {

struct Written {
    bool complete;
    std::string text;
    std::string err;
};

// The file is closed and replaced before it is read back at `path`. The returned text is read
// while `dir` still exists, since locals are destroyed only after the return value is built.
Written run_script(std::vector<double> heights, std::int64_t max_points = max_points_per_run) {
    const test_support::ScopedTempDir dir;
    const std::string path = (dir / "run.txt").string();
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, path.c_str(), " ", 3);
    ScriptedFlight source{std::move(heights)};
    std::ostringstream err;
    const bool complete = run_trajectory(source, *file, ErrorSink{"trajectory", &err}, max_points);
    EXPECT_TRUE(close_trajectory_file(*file));
    EXPECT_TRUE(replace_trajectory_file(*file));
    // Messages name the file as given: here its path, shown as its name.
    std::string said = err.str();
    // `at` need not move past the replacement: "run.txt" is shorter than the full path and cannot
    // contain it, so each pass removes one occurrence and the loop ends.
    for (std::size_t at = 0; (at = said.find(path)) != std::string::npos;)
        said.replace(at, path.size(), "run.txt");
    return {complete, test_support::read_file(path), said};
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The stopping rule, case by case: the heights played back, the point
// cap, and what the file, the result and the message must be.
struct StopCase {
    const char* name;
    std::vector<double> heights;
    std::int64_t max_points;
    const char* text;
    bool complete;
    const char* err;
};

// The point that ends a flight is itself written, and nothing after it: in the first case -0.25 is
// the fourth line and 3 never appears. An empty list gives height 1 forever, so only the cap can
// end that run.
const StopCase stop_cases[] = {
    {"EndsWithTheFirstPointBelowTheGround",
     {0, 2, 0.5, -0.25, 3},
     max_points_per_run,
     "1 0\n2 2\n3 0.5\n4 -0.25\n",
     true,
     ""},
    {"NegativeZeroIsNotBelowTheGround", {-0.0, -1}, max_points_per_run, "1 -0\n2 -1\n", true, ""},
    {"EndsAfterAHeightThatIsNoNumber", {1, nan, 1}, max_points_per_run, "1 1\n2 nan\n", true, ""},
    {"EndsAtPlusInfinity", {1, inf, 1}, max_points_per_run, "1 1\n2 inf\n", true, ""},
    {"EndsAtMinusInfinity", {1, -inf}, max_points_per_run, "1 1\n2 -inf\n", true, ""},
    {"AFlightThatNeverComesDownIsCutAndReported",
     {},
     3,
     "1 1\n2 1\n3 1\n",
     false,
     "trajectory: \"run.txt\" stops after 3 points; the flight had not come down yet\n"},
    {"AFlightLandingOnTheLastAllowedPointIsComplete", {1, 1, -1}, 3, "1 1\n2 1\n3 -1\n", true, ""},
    {"OnePointAllowed",
     {1, -1},
     1,
     "1 1\n",
     false,
     "trajectory: \"run.txt\" stops after 1 points; the flight had not come down yet\n"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class RunTrajectoryStops : public testing::TestWithParam<StopCase> {};

TEST_P(RunTrajectoryStops, AsTheRuleSays) {
    const StopCase& c = GetParam();
    const Written w = run_script(c.heights, c.max_points);
    EXPECT_EQ(w.text, c.text);
    EXPECT_EQ(w.complete, c.complete);
    EXPECT_EQ(w.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunTrajectoryStops, testing::ValuesIn(stop_cases),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             // GoogleTest needs these names unique and made of letters, digits or
                             // underscores.
                             return std::string(info.param.name);
                         });

TEST(RunTrajectory, ManyBuffersOfTextArriveWhole) {
    std::vector<double> heights(20000, 0.125);
    heights.push_back(-1);
    const Written w = run_script(heights);
    // 20000 points in the air plus the landing one; the last line, "20001 -1" with its newline, is
    // 9 characters.
    EXPECT_EQ(std::count(w.text.begin(), w.text.end(), '\n'), 20001);
    EXPECT_EQ(w.text.substr(w.text.size() - 9), "20001 -1\n");
}

// The whole sequence in a directory of its own.
class RunSequence : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    // The working directory belongs to the whole process, so it is put back for later tests and
    // before `dir` is destroyed.
    void TearDown() override { std::filesystem::current_path(previous); }

    test_support::ScopedTempDir dir;
    std::filesystem::path previous;
};

TEST_F(RunSequence, ACutRunStillCountsAsSaved) {
    std::ostringstream out;
    std::ostringstream err;
    // With a cap of 3 each method's flight is cut, yet the result is still true; the cuts show
    // only in the messages, expected in the order of `methods`.
    EXPECT_TRUE(run_sequence(typed_parameters(0.1, 45, 1, 0.1, 10), out, ErrorSink{"trajectory", &err}, 3));
    EXPECT_EQ(out.str(), "\nAll results are saved in fails.\n\nThe program is finished.\n");
    std::string expected;
    for (const Method& method : methods) {
        expected += std::string("trajectory: \"") + method.file +
                    "\" stops after 3 points; the flight had not come down yet\n";
        const std::string text = test_support::read_file(dir / method.file);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << method.file;
    }
    EXPECT_EQ(err.str(), expected);
}

}  // namespace
