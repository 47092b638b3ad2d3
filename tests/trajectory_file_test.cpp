/*
 * Checks how the text of a flight reaches disk and when it takes the place of an older file. The
 * path is open, run, close, replace: points from a source go through the file's buffer into a
 * temporary file, which takes the final name only in the last step. An error met on the way stays
 * in `result.error` as an errno value, and close then returns false. The tests drive this with a
 * made-up point source and real directories.
 */
#include "formats/trajectory_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "frontend/run_sequence.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScopedTempDir;
using test_support::write_file;

// A point source of `count` points whose texts are as long as any: x is
// 13 characters, y 12, until a last point below the ground.
struct LongNumbers {
    int count;
    // Points handed out so far.
    int n = 0;
};

// Counts before it compares, so point number `count` is the first with y = -1; with a count of 1
// the very first point is below the ground.
Point next_point(LongNumbers& s) {
    ++s.n;
    return {-1.23456789e-300, s.n < s.count ? 1.23456789e+300 : -1.0};
}

// Hidden entries count too, so a temporary file left behind shows up as one more.
std::size_t count_files(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(TrajectoryFile, AFileThatCannotBeCreatedKeepsTheReason) {
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, "/", " ", 3);
    EXPECT_EQ(file->result.error, EISDIR);
    EXPECT_FALSE(close_trajectory_file(*file));
}

TEST(TrajectoryFile, AFullDiskShowsWhenTheTextIsWritten) {
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, "/dev/full", " ", 3);
    ASSERT_EQ(file->result.error, 0);
    // One short line may stay in the buffer until the close, so the error is looked at only after
    // it.
    LongNumbers one_point{1};
    std::ostringstream err;
    run_trajectory(one_point, *file, ErrorSink{"trajectory", &err});
    EXPECT_FALSE(close_trajectory_file(*file));
    EXPECT_EQ(file->result.error, ENOSPC);
}

TEST(TrajectoryFile, LinesOfTheLongestNumbersFillTheBufferToItsEnd) {
    // Lines of 30 characters fill the buffer to within a line of its end
    // twice over; the sanitizers see any write past it.
    const ScopedTempDir dir;
    const std::string path = (dir / "long.txt").string();
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, path.c_str(), "    ", 3);
    // A line is 13 + 4 + 12 characters and a newline. A buffer of 3000 bytes, say, would give 210
    // lines: 209 of 30 and a last of 20, 6290 in all, past two full buffers.
    const int lines = static_cast<int>(2 * sizeof file->buffer / 30 + 10);
    LongNumbers source{lines};
    std::ostringstream err;
    EXPECT_TRUE(run_trajectory(source, *file, ErrorSink{"trajectory", &err}));
    ASSERT_TRUE(close_trajectory_file(*file));
    ASSERT_TRUE(replace_trajectory_file(*file));
    std::string expected;
    for (int k = 1; k < lines; ++k) expected += "-1.23457e-300    1.23457e+300\n";
    expected += "-1.23457e-300    -1\n";
    EXPECT_EQ(read_file(path), expected);
}

TEST(TrajectoryFile, TheNewFileTakesTheNameOnlyWhenItIsComplete) {
    const ScopedTempDir dir;
    const std::string path = (dir / "run.txt").string();
    write_file(path, "old\n");
    // An unusual mode, so that the check at the end can tell permissions carried over from the old
    // file from those of a newly created one.
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, path.c_str(), " ", 3);
    ASSERT_EQ(file->result.error, 0);
    LongNumbers source{2};
    std::ostringstream err;
    run_trajectory(source, *file, ErrorSink{"trajectory", &err});
    ASSERT_TRUE(close_trajectory_file(*file));
    // Written and closed, but not yet in place: a hidden file beside it.
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(count_files(dir.path()), 2U);
    // `rfind` from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(fs::path(file->result.temporary).filename().string().rfind(".run.txt.", 0), 0U)
        << file->result.temporary;
    ASSERT_TRUE(replace_trajectory_file(*file));
    EXPECT_EQ(read_file(path), "-1.23457e-300 1.23457e+300\n-1.23457e-300 -1\n");
    EXPECT_EQ(count_files(dir.path()), 1U);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
}

TEST(TrajectoryFile, AFailedFileLeavesTheOldOneAndNoTemporaryFile) {
    const ScopedTempDir dir;
    const std::string path = (dir / "run.txt").string();
    write_file(path, "old\n");
    auto file = std::make_unique<TrajectoryFile>();
    open_trajectory_file(*file, path.c_str(), " ", 3);
    ASSERT_EQ(file->result.error, 0);
    file->result.error = ENOSPC;  // as a failed write leaves it
    EXPECT_FALSE(close_trajectory_file(*file));
    EXPECT_FALSE(replace_trajectory_file(*file));
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(count_files(dir.path()), 1U);
}

}  // namespace
