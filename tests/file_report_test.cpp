// trajectory-compare's reading of one file: its summary, and the pairing
// of an integrator's lines with the exact file of its law.
#include "compare/file_report.h"

#include <gtest/gtest.h>

#include <string>

#include "domain/methods.h"
#include "test_support.h"

namespace {

using test_support::write_file;

// The index of the first method that matches.
std::size_t method_where(Law law, bool exact) {
    for (std::size_t k = 0; k < method_count; ++k) {
        if (methods[k].law == law && methods[k].exact == exact) return k;
    }
    return method_count;
}

const std::size_t exact_linear = method_where(Law::linear, true);
const std::size_t verlet_linear = method_where(Law::linear, false);
const std::size_t verlet_quadratic = method_where(Law::quadratic, false);

TEST(FileReport, AnIntegratorsLineStandsWithTheExactFilesNextLine) {
    const test_support::ScopedTempDir dir;
    write_file(dir / methods[exact_linear].file, "0    0\n1    1\n2    -1\n");
    write_file(dir / methods[verlet_linear].file, "1   1.5\n2   -1\n");
    const FileReport r = report_on(verlet_linear, {dir.path().string(), true});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.pairs, 2);
    ASSERT_TRUE(r.deviation.has_value());
    EXPECT_EQ(*r.deviation, 0.5);  // (1, 1.5) against (1, 1); (2, -1) against itself
}

TEST(FileReport, OnlyWhileBothFilesLastArePointsPaired) {
    const test_support::ScopedTempDir dir;
    write_file(dir / methods[exact_linear].file, "0    0\n1    -1\n");
    write_file(dir / methods[verlet_linear].file, "1   -1\n50   50\n60   -60\n");
    const FileReport r = report_on(verlet_linear, {dir.path().string() + "/", true});
    EXPECT_EQ(r.pairs, 1);
    EXPECT_EQ(*r.deviation, 0.0);
    EXPECT_EQ(r.summary.points, 3U);
}

TEST(FileReport, WithoutAnExactFileOfItsLawNothingIsPaired) {
    const test_support::ScopedTempDir dir;
    write_file(dir / methods[verlet_linear].file, "1   1\n2   -1\n");
    write_file(dir / methods[verlet_quadratic].file, "1   1\n2   -1\n");
    for (const std::size_t k : {verlet_linear, verlet_quadratic, exact_linear}) {
        const FileReport r = report_on(k, {dir.path().string(), true});
        EXPECT_FALSE(r.deviation.has_value()) << methods[k].file;
        EXPECT_EQ(r.pairs, 0) << methods[k].file;
    }
    // The missing exact file is its own row's error, named with the
    // directory given, with one slash.
    EXPECT_EQ(report_on(exact_linear, {dir.path().string() + "/", true}).error,
              (dir / methods[exact_linear].file).string() + ": cannot open: No such file or directory");
}

}  // namespace
