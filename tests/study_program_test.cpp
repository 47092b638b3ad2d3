// trajectory-study end to end: the built executable, its output and status.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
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
using test_support::sorted_names;

class Study : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temporary.path().empty());
        dir = temporary.path();
    }

    // `before` goes before the command: a setpriv, a ulimit.
    Outcome study(const std::string& arguments, const std::string& before = "") {
        const std::string command = "cd '" + dir.string() + "' && " + before + " '" STUDY_BINARY "' " +
                                    arguments + " > stdout 2> stderr";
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
        {"45 1 0.1 10 7", "extra operand \"7\""},
        {"45 1 0.1 10 --steps", "option '--steps' requires an argument"},
        {"45 1 0.1 1e999", "SPEED \"1e999\" is out of range"},
        {"--foo 45 1 0.1 10", "unrecognized option '--foo'"},
        {"--csv=yes 45 1 0.1 10", "option '--csv' doesn't allow an argument"},
        {"-x 45 1 0.1 10", "invalid option -- 'x'"},
    };
    for (const auto& c : cases) {
        const Outcome o = study(c.arguments);
        EXPECT_EQ(o.status, 2) << c.arguments;
        EXPECT_EQ(o.out, "") << c.arguments;
        EXPECT_EQ(o.err, std::string("trajectory-study: ") + c.message +
                             "\nTry 'trajectory-study --help' for more information.\n")
            << c.arguments;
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

// The chart is a result file like the program's: never half-written under
// its name, links followed, devices written through, read-only refused.

bool is_png(const std::string& bytes) { return bytes.rfind("\x89PNG", 0) == 0; }

bool have_gnuplot() { return std::system("command -v gnuplot > /dev/null 2>&1") == 0; }

TEST_F(Study, TheChartGoesThroughADeviceAndNeverReplacesIt) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    const Outcome o = study("--steps 0.1,0.01 --plot /dev/stderr 45 1 0.1 10");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(is_png(o.err)) << o.err.substr(0, 200);
    EXPECT_EQ(study("--steps 0.1,0.01 --plot /dev/null 45 1 0.1 10").status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(sorted_names(dir), std::vector<std::string>{});
}

TEST_F(Study, TheChartReplacesALinksTargetAndTheLinkStays) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    fs::create_directory(dir / "charts");
    test_support::write_file(dir / "charts" / "old.png", "old\n");
    fs::create_symlink("charts/old.png", dir / "link.png");
    const Outcome o = study("--steps 0.1,0.01 --plot link.png 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_TRUE(is_png(read_file(dir / "charts" / "old.png")));
    EXPECT_EQ(sorted_names(dir / "charts"), std::vector<std::string>{"old.png"});
}

TEST_F(Study, AReadOnlyChartIsRefusedBeforeAnyWork) {
    // Root may write anything: as root this runs as nobody.
    std::string as_user;
    if (geteuid() == 0) {
        if (std::system("setpriv --reuid=nobody --regid=nogroup --clear-groups true 2> /dev/null") != 0)
            GTEST_SKIP() << "cannot run as nobody (setpriv)";
        as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    }
    test_support::write_file(dir / "kept.png", "old\n");
    ASSERT_EQ(chmod((dir / "kept.png").c_str(), 0444), 0);
    const Outcome o = study("--steps 0.1 --plot kept.png 45 1 0.1 10", as_user);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");  // refused before the figures
    EXPECT_EQ(o.err, "trajectory-study: cannot write \"kept.png\": Permission denied\n");
    EXPECT_EQ(read_file(dir / "kept.png"), "old\n");
}

TEST_F(Study, AChartNameThatCannotBeOneFailsBeforeAnyWork) {
    fs::create_directory(dir / "taken");
    const struct {
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"--plot taken", 1, "trajectory-study: \"taken\" is a directory\n"},
        {"--plot chart.gif", 2,
         "trajectory-study: cannot tell the chart format from \"chart.gif\": name it .png, .svg or .pdf\n"
         "Try 'trajectory-study --help' for more information.\n"},
        {"--plot missing/chart.png", 1,
         "trajectory-study: cannot write \"missing/chart.png\": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        // A step of 1e-7 would take seconds of work before the chart.
        const Outcome o = study(std::string("--steps 1e-7 ") + c.arguments + " 45 1 0.1 10");
        EXPECT_EQ(o.status, c.status) << c.arguments;
        EXPECT_EQ(o.out, "") << c.arguments;
        EXPECT_EQ(o.err, c.message) << c.arguments;
    }
    EXPECT_EQ(sorted_names(dir), std::vector<std::string>{"taken"});
}

TEST_F(Study, AFullDiskKeepsTheOldChart) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    fs::create_directory(dir / "small");
    if (geteuid() != 0 || mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
    test_support::write_file(dir / "small" / "chart.png", "old\n");
    const Outcome o = study("--steps 0.1,0.01 --plot small/chart.png 45 1 0.1 10");
    const std::string kept = read_file(dir / "small" / "chart.png");
    const std::vector<std::string> left = sorted_names(dir / "small");
    (void)umount((dir / "small").c_str());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("trajectory-study: cannot write \"small/chart.png\": No space left on device"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(kept, "old\n");
    EXPECT_EQ(left, std::vector<std::string>{"chart.png"});
}

TEST_F(Study, AnInterruptLeavesTheOldChartAndNoHiddenFile) {
    test_support::write_file(dir / "chart.png", "old\n");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "w", stdout) || !freopen("stderr", "w", stderr))
            _exit(127);
        (void)signal(SIGINT, SIG_DFL);
        // Seconds of work: the chart's temporary file exists meanwhile.
        execl(STUDY_BINARY, STUDY_BINARY, "--steps", "1e-7", "--plot", "chart.png", "45", "1", "0.1", "10",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    for (int k = 0; k < 3000 && sorted_names(dir).size() < 3; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(read_file(dir / "chart.png"), "old\n");
    EXPECT_EQ(read_file(dir / "stderr"), "\ntrajectory-study: interrupted; the chart is as it was\n");
    fs::remove(dir / "stderr");
    EXPECT_EQ(sorted_names(dir), std::vector<std::string>{"chart.png"});
}

TEST_F(Study, WithStandardDescriptorsClosedTheChartIsStillWhole) {
    // A closed standard output would otherwise be the chart's descriptor,
    // and the table would go into the chart.
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    const std::string command = "cd '" + dir.string() +
                                "' && '" STUDY_BINARY
                                "' --steps 0.1,0.01 --plot closed.png 45 1 0.1 10 <&- >&- 2> stderr";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw)) << raw;
    const std::string png = read_file(dir / "closed.png");
    EXPECT_TRUE(is_png(png));
    EXPECT_EQ(png.find("verlet-quadratic"), std::string::npos);
}

TEST_F(Study, OnATerminalEachStepIsShownAndErased) {
    if (std::system("script --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "script is not installed";
    // script(1) gives the study a terminal; its figures go to a file.
    const std::string command = "cd '" + dir.string() +
                                "' && script -qc \"'" STUDY_BINARY
                                "' --steps 0.1,0.01 45 1 0.1 10 > figures\" /dev/null > shown";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir / "shown"), "\r\x1b[Kstep 1 of 2 (0.1)\r\x1b[Kstep 2 of 2 (0.01)\r\x1b[K");
    EXPECT_EQ(read_file(dir / "figures"), study("--steps 0.1,0.01 45 1 0.1 10").out);
}

TEST_F(Study, AStepLongerThanTheFlightEndsAtOnce) {
    // The reference would otherwise be integrated up to t = 1e308.
    const Outcome o = study("--csv --steps 1e308 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("1e+308,verlet-quadratic,1,,"), std::string::npos) << o.out;
}

}  // namespace
