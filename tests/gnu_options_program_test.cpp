// The companion tools' command lines, end to end, as GNU tools have them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "test_support.h"

namespace {

using test_support::read_file;

struct Tool {
    const char* name;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* binary;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* work;  // arguments of a run that writes to standard output
};

// A tool whose macro is undefined drops out of the table, and its instances of the Options tests
// go with it.
const Tool tools[] = {
    {"trajectory-compare", COMPARE_BINARY, ""},
#ifdef STUDY_BINARY
    {"trajectory-study", STUDY_BINARY, "--steps 0.1 45 1 0.1 10"},
#endif
    {"plot-trajectories", PLOT_BINARY, "-o chart.svg"},
#ifdef EXPLORER_BINARY
    // A server: its one line of output is its address.
    {"trajectory-explorer", EXPLORER_BINARY, "--port 0"},
#endif
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// struct's bytes.
void PrintTo(const Tool& t, std::ostream* out) { *out << t.name; }

using test_support::Outcome;

// GoogleTest builds a new fixture for each test, so runs within one test share a directory and
// different tests do not.
class Options : public testing::TestWithParam<Tool> {
protected:
    // `output` redirects the tool's standard output elsewhere ("> /dev/full").
    Outcome run(const std::string& arguments, const std::string& output = "") {
        // Only the binary is quoted: the shell must still split the arguments and act on a
        // redirection or pipe in output.
        return test_support::run_in(dir.path(),
                                    std::string("'") + GetParam().binary + "' " + arguments + " " + output);
    }

    std::string try_help() const {
        return std::string("Try '") + GetParam().name + " --help' for more information.\n";
    }
    test_support::ScopedTempDir dir;
};

TEST_P(Options, VersionAndHelpAreGnuStyle) {
    const std::string name = GetParam().name;
    const Outcome version = run("--version");
    EXPECT_EQ(version.status, 0);
    // Only the first line is compared; what follows it may change freely.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), name + " (trajectory) 1.0.0");
    EXPECT_EQ(version.err, "");
    for (const char* help : {"--help", "-h"}) {
        const Outcome o = run(help);
        EXPECT_EQ(o.status, 0) << help;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(o.out.rfind("Usage: " + name + " ", 0), 0U) << help << ": " << o.out.substr(0, 80);
        EXPECT_EQ(o.err, "") << help;
    }
}

TEST_P(Options, AHelpThatCannotBeWrittenFails) {
    // Writes to /dev/full fail with ENOSPC, which is where the expected reason comes from;
    // standard error is not redirected there, so the message can still be checked.
    const Outcome o = run("--help", "> /dev/full");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, std::string(GetParam().name) + ": write error: No space left on device\n");
}

// Real work, its standard output on a full disk: the system's reason, and
// status 1; a reader that left (a closed pipe) is no word at all.
TEST_P(Options, AFailedStandardOutputIsSaidWithTheSystemsReason) {
    const std::string program = TRAJECTORY_BINARY;
    // The main program runs first in the same directory, so that the tools have trajectory files
    // to work on.
    ASSERT_EQ(test_support::run_in(dir.path(), "echo 0.1 45 1 0.1 10 | '" + program + "' > /dev/null").status,
              0);
    if (std::string(GetParam().name) == "plot-trajectories" &&
        test_support::shell_status("command -v gnuplot > /dev/null") != 0)
        GTEST_SKIP() << "gnuplot is not installed";
    const Outcome full = run(GetParam().work, "> /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, std::string(GetParam().name) + ": write error: No space left on device\n");
    // A server whose reader left would serve on unseen: not tried.
    if (std::string(GetParam().name) == "trajectory-explorer") return;
    // The pipeline's status is that of true, not of the tool, so only the silence on standard
    // error is checked.
    const Outcome gone = run(GetParam().work, "| true");
    EXPECT_EQ(gone.err, "");
}

TEST_P(Options, MisuseIsOneLineTheTryLineAndStatusTwo) {
    const std::string name = GetParam().name;
    const struct {
        const char* arguments;
        std::string message;
    } cases[] = {
        {"--foo", "unrecognized option '--foo'"},
        {"--version=2", "option '--version' doesn't allow an argument"},
        {"-q", "invalid option -- 'q'"},
    };
    // For -q, trajectory-compare must write "trajectory-compare: invalid option -- 'q'" and then
    // the line from try_help, with nothing on standard output.
    for (const auto& c : cases) {
        const Outcome o = run(c.arguments);
        EXPECT_EQ(o.status, 2) << c.arguments;
        EXPECT_EQ(o.out, "") << c.arguments;
        EXPECT_EQ(o.err, name + ": " + c.message + "\n" + try_help()) << c.arguments;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, Options, testing::ValuesIn(tools),
                         [](const testing::TestParamInfo<Tool>& info) {
                             std::string name = info.param.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: trajectory-compare becomes trajectory_compare.
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

#ifdef STUDY_BINARY
// The first command gives -0.1 bare among the operands, the second after --; equal CSV output
// shows that both forms, and both spellings of --steps, are read alike. The && makes a failure of
// either run show in the status.
TEST(StudyOptions, ValuesAfterAnEqualsSignAndNegativeNumbersAsOperands) {
    const test_support::ScopedTempDir dir;
    const std::string command = "cd '" + dir.path().string() +
                                "' && '" STUDY_BINARY "' --steps=0.1 --csv 45 1 -0.1 10 > a && '" STUDY_BINARY
                                "' --steps 0.1 --csv -- 45 1 -0.1 10 > b";
    EXPECT_EQ(test_support::shell_status(command), 0);
    const std::string a = read_file(dir / "a");
    // Without this check, two files that were both empty would pass the comparison below.
    EXPECT_EQ(a.rfind("step,method,", 0), 0U) << a.substr(0, 80);
    EXPECT_EQ(a, read_file(dir / "b"));
}
#endif

}  // namespace
