/*
 * Writes short texts to a temporary file and reads them back through open_trajectory and
 * read_point, the way a caller would. The read_text helper gathers the points and the error text,
 * and the tests compare them with what each text should give. They cover the accepted number
 * forms, the exact wording of errors with the line they name, exact conversion to double, and a
 * text of over a megabyte.
 */
#include "reading/trajectory_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Writes `text` to a temporary file and reads its points back.
struct FileRead {
    // True only if the file opened and reading ended without an error; points read before a bad
    // line stay in the list.
    bool ok;
    std::vector<Point> points;
    std::string error;
};

FileRead read_text(const std::string& text) {
    const test_support::ScopedTempDir dir;
    test_support::write_file(dir / "F.txt", text);
    FileRead r{};
    TrajectoryReader reader;
    // The short name is the one error messages show, so expected texts need not know the temporary
    // path.
    r.ok = open_trajectory(reader, (dir / "F.txt").string(), "F.txt", r.error);
    Point p{};
    while (r.ok && read_point(reader, p, r.error)) r.points.push_back(p);
    // read_point returns false both at the end of the file and at a bad line; only the error text
    // tells them apart.
    r.ok = r.ok && r.error.empty();
    return r;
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
        // Whether the line reads without error. 1e999, too large for a double, is refused rather
        // than read as infinity, though the word inf is accepted.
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
    // The text is 2^53 + 1, halfway between two doubles, and rounds to the even one, 2^53. The
    // next value is the smallest positive double.
    EXPECT_EQ(r.points[1].x, 9007199254740992.0);
    EXPECT_EQ(r.points[1].y, 4.94066e-324);
}

TEST(ReadTrajectory, ManyBlocksOfLinesReadWhole) {
    std::string text;
    // Lines grow from 10 to 14 characters, 1388890 bytes in all, so block ends fall at varying
    // places within a line.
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

}  // namespace
