// trajectory-study end to end: the built executable, its output and status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

using test_support::read_file;

class Study : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temporary.path().empty());
        dir = temporary.path();
    }

    Outcome study(const std::string& arguments) {
        const std::string command =
            "cd '" + dir.string() + "' && '" STUDY_BINARY "' " + arguments + " > stdout 2> stderr";
        const int raw = std::system(command.c_str());
        Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "stdout"),
                  read_file(dir / "stderr")};
        fs::remove(dir / "stdout");
        fs::remove(dir / "stderr");
        return o;
    }

    test_support::ScopedTempDir temporary;
    fs::path dir;
};

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, at)) parts.push_back(part);
    if (!text.empty() && text.back() == at) parts.emplace_back();
    return parts;
}

std::size_t significant_digits(const std::string& figure) {
    std::size_t n = 0;
    bool started = false;
    for (const char c : figure) {
        if (c == 'e' || c == 'E') break;
        started = started || (c >= '1' && c <= '9');
        if (started && c >= '0' && c <= '9') ++n;
    }
    return n;
}

TEST_F(Study, CsvHasItsHeaderAndOneLinePerStepAndMethod) {
    const Outcome o = study("--csv --steps 0.1,0.05 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = split(o.out, '\n');
    ASSERT_EQ(lines.size(), 6U) << o.out;  // the header, four lines, and nothing after the last line end
    EXPECT_EQ(lines[0], "step,method,points,max_deviation,range,reference_range,range_error,order");
    const char* const methods[] = {"verlet-quadratic", "verlet-linear", "verlet-quadratic", "verlet-linear"};
    const char* const steps[] = {"0.1", "0.1", "0.05", "0.05"};
    const char* const points[] = {"10", "13", "22", "27"};
    for (int k = 0; k < 4; ++k) {
        const std::vector<std::string> fields = split(lines[k + 1], ',');
        ASSERT_EQ(fields.size(), 8U) << lines[k + 1];
        EXPECT_EQ(fields[0], steps[k]);
        EXPECT_EQ(fields[1], methods[k]);
        EXPECT_EQ(fields[2], points[k]);
        // At least ten significant digits in every figure.
        for (int f = 3; f < 7; ++f) EXPECT_GE(significant_digits(fields[f]), 10U) << fields[f];
        EXPECT_EQ(fields[7].empty(), k < 2) << "the order needs a step before it";
    }
    EXPECT_EQ(split(lines[2], ',')[6], "-0.772219236044");
    EXPECT_EQ(lines.back(), "");
}

TEST_F(Study, TheTableEndsWithTheFittedOrders) {
    const Outcome o = study("45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find("step       method"), 0U) << o.out;
    EXPECT_NE(o.out.find("order fitted over the list"), std::string::npos);
    EXPECT_NE(o.out.find("  verlet-quadratic: 0.98"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  verlet-linear: 0.99"), std::string::npos) << o.out;
}

TEST_F(Study, BadArgumentsAreAMessageAndStatusTwo) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"abc 1 0.1 10", "ANGLE \"abc\" is not a number"},
        {"45 1 0.1", "missing SPEED"},
        {"--steps 0.1,0,0.01 45 1 0.1 10", "the step \"0\" must be above 0"},
        {"--steps -1 45 1 0.1 10", "the step \"-1\" must be above 0"},
        {"--steps 0.1,,0.2 45 1 0.1 10", "the step \"\" is not a number"},
        {"45 1 0.1 10 7", "unrecognized argument \"7\""},
        {"45 1 0.1 10 --steps", "--steps needs a value"},
        {"45 1 0.1 1e999", "SPEED \"1e999\" is not a number"},
    };
    for (const auto& c : cases) {
        const Outcome o = study(c.arguments);
        EXPECT_EQ(o.status, 2) << c.arguments;
        EXPECT_EQ(o.out, "") << c.arguments;
        EXPECT_EQ(o.err, std::string("trajectory-study: ") + c.message + "; try --help\n") << c.arguments;
    }
    const Outcome help = study("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: trajectory-study"), std::string::npos);
}

TEST_F(Study, PlotsTheDeviationAgainstTheStep) {
    if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot is not installed";
    const Outcome o = study("--steps 0.1,0.01,0.001 --plot 'chart one.svg' 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string svg = read_file(dir / "chart one.svg");
    for (const char* words :
         {"Verlet, quadratic resistance", "Verlet, linear resistance", "slope 1 (first order)",
          "slope 2 (second order)", "time step", "largest distance from the reference"}) {
        EXPECT_NE(svg.find(words), std::string::npos) << words;
    }
    // Nothing else is left beside the chart.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::create_directory(dir / "taken");
    EXPECT_EQ(study("--steps 0.1 --plot taken 45 1 0.1 10").status, 1);
}

}  // namespace
