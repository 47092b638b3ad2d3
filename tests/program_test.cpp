// The built program end to end: its standard input piped in, run in a
// fresh temporary directory, its files compared byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace program_fixture;
using test_support::read_file;
using test_support::write_file;

TEST_F(Program, TypicalRunWritesTheExpectedFiles) {
    const Outcome o = run("0.1\n45\n1\n0.1\n10\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, console_of_a_full_run);
    EXPECT_EQ(o.err, "");
    for (int k = 0; k < file_count; ++k) {
        EXPECT_EQ(file(k), read_file(fs::path(TEST_DATA_DIR) / "typical" / file_names[k])) << file_names[k];
    }
    // Nothing else is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

TEST_F(Program, AVerticalThrowEndsOnAHeightJustBelowTheGround) {
    // Extended precision makes the height at t = 2 -5 * 2^-52, not 0, and the
    // drift from Pi = 3.14159265 shows in x.
    const Outcome o = run("0.1 90 1 0.1 10\n");
    EXPECT_EQ(o.status, 0);
    const std::string first = file(0);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 21);
    EXPECT_EQ(first.substr(first.rfind('\n', first.size() - 2) + 1), "3.58979e-008    -1.11022e-015\n");
}

TEST_F(Program, TwoExponentDigitsWhenTheSettingSaysSo) {
    run("0.1 90 1 0.1 10\n", "PRINTF_EXPONENT_DIGITS=2");
    const std::string first = file(0);
    EXPECT_EQ(first.substr(first.rfind('\n', first.size() - 2) + 1), "3.58979e-08    -1.11022e-15\n");
}

TEST_F(Program, ALevelThrowLandsAtOnce) {
    const Outcome o = run("0.5 0 1 0.5 2\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(file(0), "0    0\n1    -1.25\n");
    EXPECT_EQ(file(2), "0.5   -2.5\n");
    EXPECT_EQ(file(3), "0.75   -2.5\n");
}

TEST_F(Program, ADownwardThrowStartsAtNegativeZero) {
    run("0.1 -30 1 0.1 10\n");
    EXPECT_EQ(file(0), "0    -0\n0.866025    -0.55\n");
}

TEST_F(Program, ZeroResistanceWritesNotANumberAndEnds) {
    run("0.1 45 1 0 10\n");
    EXPECT_EQ(file(1), "nan    nan\n");
}

TEST_F(Program, ARisingFlightEndsAtInfinity) {
    const Outcome o = run("0.1 90 1 -0.9 10\n");
    EXPECT_EQ(o.status, 0);
    const std::string verlet = file(2);
    EXPECT_EQ(verlet.substr(verlet.rfind('\n', verlet.size() - 2) + 1), "inf   inf\n");
}

TEST_F(Program, EveryStartOverwritesTheFiles) {
    for (const char* name : file_names) write_file(dir / name, std::string(100000, 'x'));
    run("0.1 45 1 0.1 10\n");
    for (int k = 0; k < file_count; ++k) {
        EXPECT_EQ(file(k), read_file(fs::path(TEST_DATA_DIR) / "typical" / file_names[k])) << file_names[k];
    }
}

TEST_F(Program, InputEndingEarlyTouchesNoFile) {
    const Outcome fresh = run("0.1 45 1");
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.err.find("input ended"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir));

    for (const char* name : file_names) write_file(dir / name, "earlier\n");
    const Outcome o = run("0.1 45 1 0.1");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out.find("All results"), std::string::npos);
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), "earlier\n");
}

TEST_F(Program, ReadFailuresAreReportedAndAskedAgain) {
    const Outcome o = run("x\n0.1 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Input the step, it must be less than 1\n" + console_of_a_full_run);
    EXPECT_EQ(o.err, "trajectory: \"x\" is not a number\n");
}

TEST_F(Program, ADirectoryWhereAFileShouldGoIsReported) {
    fs::create_directory(dir / file_names[1]);
    const Outcome o = run("0.1 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory: cannot create \"For method with resistance.txt\": Is a directory\n");
    EXPECT_EQ(o.out.find("All results"), std::string::npos);
    EXPECT_NE(o.out.find("\nThe program is finished.\n"), std::string::npos);
    for (int k : {0, 2, 3}) {
        EXPECT_EQ(file(k), read_file(fs::path(TEST_DATA_DIR) / "typical" / file_names[k])) << file_names[k];
    }
}

TEST_F(Program, AFullDiskIsReported) {
    fs::create_symlink("/dev/full", dir / file_names[2]);
    const Outcome o = run("0.1 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory: cannot write \"For method Verle 1.txt\": No space left on device\n");
    EXPECT_EQ(o.out.find("All results"), std::string::npos);
    EXPECT_NE(o.out.find("\nThe program is finished.\n"), std::string::npos);
    EXPECT_EQ(file(3), read_file(fs::path(TEST_DATA_DIR) / "typical" / file_names[3]));
}

TEST_F(Program, ADecimalCommaIsToldToBeAFullStop) {
    const Outcome o = run("0,1\n0.1\n45\n1\n0.1\n10\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err,
              "trajectory: the step must not be 0\n"
              "trajectory: \",1\" is not a number; the decimal point is a full stop, as in 0.1\n");
    EXPECT_EQ(file(3), read_file(fs::path(TEST_DATA_DIR) / "typical" / file_names[3]));
}

TEST_F(Program, TheReportOfTheTypicalRun) {
    run("0.1 45 1 0.1 10\n");
    const Outcome o = compare("--wide");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, read_file(fs::path(TEST_DATA_DIR) / "typical" / "report.txt"));
}

TEST_F(Program, TheReportNamesAMalformedLineAndGoesOn) {
    run("0.1 45 1 0.1 10\n");
    write_file(dir / file_names[2], "0.5   1\n0.9   oops\n");
    fs::remove(dir / file_names[3]);
    const Outcome o = compare("--wide .");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "trajectory-compare: For method Verle 1.txt:2: expected two numbers, found \"0.9   oops\"\n"
              "trajectory-compare: For method Verle 2.txt: cannot open: No such file or directory\n");
    // The rows of the files that were read are those of the full report.
    const std::string report = read_file(fs::path(TEST_DATA_DIR) / "typical" / "report.txt");
    for (int line = 0, start = 0; line < 3; ++line) {
        const auto end = report.find('\n', start) + 1;
        EXPECT_NE(o.out.find(report.substr(start, end - start)), std::string::npos) << o.out;
        start = static_cast<int>(end);
    }
    EXPECT_NE(o.out.find("Verlet, quadratic resistance   (not read)"), std::string::npos) << o.out;
}

TEST_F(Program, TheReportOfHandMadeFiles) {
    // A parabola landing at x = 4 with apex 1; the linear-resistance Verlet
    // file holds line k at the instant of exact line k + 1, so its second
    // and third points deviate, by 2 each. The quadratic-resistance one follows
    // another law and is not held against the exact file.
    write_file(dir / file_names[0], "0    0\n1    0.75\n2    1\n3    0.75\n4    0\n5    -1.25\n");
    write_file(dir / file_names[1], "0    0\n1    1\n2    1\n3    -1\n");
    write_file(dir / file_names[2], "1   1\n2   1.5\n3   -1\n");
    write_file(dir / file_names[3], "1   1\n2   3\n3   1\n3.5   -1\n");
    const Outcome o = compare("--wide");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "method                            points     steps        range         apex    deviation   "
              "range diff\n"
              "exact without resistance               6         5            4            1\n"
              "exact, linear resistance               4         3          2.5            1\n"
              "Verlet, quadratic resistance           3         3          2.6          1.5\n"
              "Verlet, linear resistance              4         4         3.25            3            2     "
              "    0.75\n");
}

// By default the table fits an 80-column terminal: short names, the
// differences to three digits; --wide (above) has them all to six.
TEST_F(Program, TheReportFitsEightyColumns) {
    write_file(dir / file_names[0], "0    0\n1    0.75\n2    1\n3    0.75\n4    0\n5    -1.25\n");
    write_file(dir / file_names[1], "0    0\n1    1\n2    1\n3    -1\n");
    write_file(dir / file_names[2], "1   1\n2   1.5\n3   -1\n");
    write_file(dir / file_names[3], "1   1\n2   3.123456\n3   1\n3.5   -1\n");
    const Outcome o = compare();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "method, resistance    points   steps      range       apex  deviation range diff\n"
              "exact, no resistance       6       5          4          1\n"
              "exact, linear              4       3        2.5          1\n"
              "Verlet, quadratic          3       3        2.6        1.5\n"
              "Verlet, linear             4       4       3.25    3.12346       2.12       0.75\n");
    for (const char* job : {"0.1 45 1 0.1 10\n", "1e-5 45 1 0.1 10\n", "0.001 60 0.2 0.9 30\n"}) {
        run(job);
        std::istringstream lines(compare().out);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80U) << job << line;
    }
}

TEST_F(Program, TheReportOfCrlfFilesIsTheReportOfTheFiles) {
    run("0.1 45 1 0.1 10\n");
    const Outcome plain = compare();
    for (int k = 0; k < file_count; ++k) {
        std::string text;
        for (const char c : file(k)) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        write_file(dir / file_names[k], text);
    }
    const Outcome crlf = compare();
    EXPECT_EQ(crlf.status, 0) << crlf.err;
    EXPECT_EQ(crlf.out, plain.out);
}

TEST_F(Program, AFileCutShortIsMalformedNotAShorterFlight) {
    run("0.1 45 1 0.1 10\n");
    // 50 bytes of the Verlet file: its third line is cut in two.
    write_file(dir / file_names[3], file(3).substr(0, 50));
    const Outcome o = compare("--wide");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(
        o.err,
        "trajectory-compare: For method Verle 2.txt:3: a last line without its line end: \"2.07907   1.\"\n");
    EXPECT_NE(o.out.find("Verlet, linear resistance      (not read)"), std::string::npos) << o.out;
}

TEST_F(Program, WithoutTheWholeExactFileNoDeviationIsComputed) {
    run("0.1 45 1 0.1 10\n");
    write_file(dir / file_names[1], file(1).substr(0, 100) + "\nnot a point\n");
    const Outcome o = compare("--wide");
    EXPECT_EQ(o.status, 1);
    // The Verlet row keeps its own figures, and its deviation cells stay empty.
    EXPECT_NE(
        o.out.find("Verlet, linear resistance             13        13       8.3571      2.02341            -"
                   "            -\n"),
        std::string::npos)
        << o.out;
}

TEST_F(Program, AFlightThatNeverRisesHasItsHighestPointAsApex) {
    run("0.1 -30 1 0.1 10\n");
    const Outcome o = compare("--wide");
    EXPECT_EQ(o.status, 0) << o.err;
    // Each Verlet file has one line, below the launch point: its apex is
    // below zero.
    EXPECT_NE(o.out.find("Verlet, quadratic resistance           1         1            0        -0.55\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Verlet, linear resistance              1         1            0       -0.595"),
              std::string::npos)
        << o.out;
}

TEST_F(Program, TheReportReadsOneFileAfterAnotherWhereThreadsCannotStart) {
#ifdef TRAJECTORY_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory needs far more address space than the limit";
#endif
    run("0.1 45 1 0.1 10\n");
    const Outcome alone = compare();
    // 30 MB of address space holds the program but not four thread stacks.
    const Outcome limited = test_support::run_in(dir, "ulimit -v 30000 && '" COMPARE_BINARY "'");
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.out, alone.out);
}

TEST_F(Program, TheReportsMisuseIsOneLineTheTryLineAndStatusTwo) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"''", "the directory name is empty"},
        {"--bogus", "unrecognized option '--bogus'"},
        {". extra", "extra operand \"extra\""},
    };
    for (const auto& c : cases) {
        const Outcome o = compare(c.arguments);
        EXPECT_EQ(o.status, 2) << c.arguments;
        EXPECT_EQ(o.out, "") << c.arguments;
        EXPECT_EQ(o.err, std::string("trajectory-compare: ") + c.message +
                             "\nTry 'trajectory-compare --help' for more information.\n")
            << c.arguments;
    }
}

TEST_F(Program, AVerletFileLongerThanTheExactOneIsPairedOnlyWhileBothLast) {
    write_file(dir / file_names[0], "0    0\n1    -1\n");
    write_file(dir / file_names[1], "0    0\n1    1\n2    -1\n");
    write_file(dir / file_names[2], "1   -1\n");
    // Lines 1 and 2 stand at the exact file's last two instants; the rest
    // has no partner and must not count, however far off.
    write_file(dir / file_names[3], "1   1.5\n2   -1\n50   50\n60   -60\n");
    const Outcome o = compare("--wide");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string row = o.out.substr(o.out.rfind("Verlet, linear resistance"));
    EXPECT_EQ(row,
              "Verlet, linear resistance              4         4      54.5455           50          0.5     "
              " 53.0455\n");
}

TEST_F(Program, AnEmptyFileHasNoPoints) {
    run("0.1 45 1 0.1 10\n");
    write_file(dir / file_names[0], "");
    const Outcome o = compare();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory-compare: For method without resistance.txt: no points\n");
}

TEST_F(Program, AReportThatCannotBeWrittenFails) {
    run("0.1 45 1 0.1 10\n");
    const Outcome o = compare("> /dev/full");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory-compare: write error: No space left on device\n");
}

TEST_F(Program, TheReportExplainsItsColumns) {
    const Outcome o = compare("--help");
    EXPECT_EQ(o.status, 0);
    for (const char* word : {"points", "steps", "range", "apex", "deviation", "range diff", "k + 1"}) {
        EXPECT_NE(o.out.find(word), std::string::npos) << word;
    }
}

TEST_F(SafeOutput, NewFilesReplaceOldOnesKeepingTheirMode) {
    write_old_files();
    ASSERT_EQ(chmod((dir / file_names[0]).c_str(), 0640), 0);
    const Outcome o = run("0.1 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 0) << o.err;
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), typical(k)) << file_names[k];
    EXPECT_EQ(fs::status(dir / file_names[0]).permissions(), fs::perms(0640));
    EXPECT_EQ(listing(), the_four_files);
}

TEST_F(SafeOutput, AnInterruptRemovesTheNewFilesAndLeavesTheOldOnes) {
    write_old_files();
    const pid_t pid = start_long_job(root, dir, false);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    expect_ended_by_with_the_old_files(pid, SIGINT);
}

TEST_F(SafeOutput, WithStandardErrorClosedNoFileTakesItsPlace) {
    // A diagnostic written while a file is open would land in it.
    const pid_t pid = start_long_job(root, dir, true);
    ASSERT_GT(pid, 0);
    std::error_code error;
    const fs::path standard_error = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/2", error);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(standard_error, "/dev/null") << error.message();
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

TEST_F(SafeOutput, ASizeLimitIsAWriteFailureThatKeepsTheOldFiles) {
    write_old_files();
    // 100 blocks is well below the files of a step of 0.0001.
    const Outcome o = shell("ulimit -f 100 && echo '0.0001 45 1 0.1 10' | \"$T\" > ../stdout 2> ../stderr");
    EXPECT_EQ(o.status, 1);
    std::string expected;
    for (const char* name : file_names)
        expected += std::string("trajectory: cannot write \"") + name + "\": File too large\n";
    EXPECT_EQ(o.err, expected);
    EXPECT_EQ(o.out.find("All results"), std::string::npos);
    for (int k = 0; k < file_count; ++k) expect_old_file(k);
    EXPECT_EQ(listing(), the_four_files);
}

TEST_F(SafeOutput, TwoRunsAtOnceLeaveEachFileWholeFromOneOfThem) {
    // What each job writes alone.
    const std::string jobs[2] = {"0.0001 45 1 0.1 10", "0.0001 30 2 0.2 12"};
    std::string alone[2][4];
    for (int j = 0; j < 2; ++j) {
        run(jobs[j] + "\n");
        for (int k = 0; k < file_count; ++k) alone[j][k] = file(k);
    }
    const Outcome o = shell("(echo '" + jobs[0] + "' | \"$T\" > /dev/null 2> ../stderr & echo '" + jobs[1] +
                            "' | \"$T\" > /dev/null 2>> ../stderr; wait)");
    EXPECT_EQ(o.err, "");
    for (int k = 0; k < file_count; ++k) {
        const std::string text = file(k);
        EXPECT_TRUE(text == alone[0][k] || text == alone[1][k]) << file_names[k];
    }
    EXPECT_EQ(listing(), the_four_files);
}

TEST_F(SafeOutput, AFifoWithoutAReaderFailsAtOnceAndOneWithAReaderGetsTheFile) {
    ASSERT_EQ(mkfifo((dir / file_names[2]).c_str(), 0644), 0);
    const Outcome lonely =
        shell("timeout 60 \"$T\" < ../stdin > ../stdout 2> ../stderr", "0.1 45 1 0.1 10\n");
    EXPECT_EQ(lonely.status, 1);
    EXPECT_EQ(lonely.err,
              "trajectory: cannot create \"For method Verle 1.txt\": No such device or address\n");
    for (int k : {0, 1, 3}) EXPECT_EQ(file(k), typical(k)) << file_names[k];

    // The file is small enough to wait in the pipe until it is read here.
    const int reader = open((dir / file_names[2]).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Outcome read = run("0.1 45 1 0.1 10\n");
    EXPECT_EQ(read.status, 0) << read.err;
    char text[4096];
    const ssize_t n = ::read(reader, text, sizeof text);
    close(reader);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), typical(2));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / file_names[2])));
}

TEST_F(SafeOutput, ASymlinkIsWrittenThroughAndStaysALink) {
    fs::create_symlink("/dev/null", dir / file_names[0]);
    fs::create_symlink("target.txt", dir / file_names[1]);
    const Outcome o = run("0.1 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir / file_names[0]));
    EXPECT_TRUE(fs::is_symlink(dir / file_names[1]));
    EXPECT_EQ(read_file(dir / "target.txt"), typical(1));
}

TEST_F(SafeOutput, AFailedStandardOutputIsReported) {
    const Outcome o = shell("\"$T\" < ../stdin > /dev/full 2> ../stderr", "0.1 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory: cannot write standard output: No space left on device\n");
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), typical(k)) << file_names[k];
}

TEST_F(SafeOutput, AByteOrderMarkBeforeTheFirstNumberIsSkipped) {
    const Outcome o =
        run("\xef\xbb\xbf"
            "0.1\n45\n1\n0.1\n10\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), typical(k)) << file_names[k];
}

TEST_F(SafeOutput, AByteOrderMarkThatArrivesAloneIsSkippedToo) {
    // Written in two parts with a pause, the mark is all the first read
    // gets: the number comes in a read of its own.
    const Outcome o = shell(
        "{ printf '\\357\\273\\277'; sleep 0.3; printf '0.1 45 1 0.1 10\\n'; } | \"$T\" > ../stdout 2> "
        "../stderr");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), typical(k)) << file_names[k];
}

TEST_F(SafeOutput, AFlightOfFourteenMillionPointsIsNotCut) {
    // Step 1e-7: about 14 million points a run, written through links to
    // /dev/null. A cap below the hundred million would say "stops after".
    for (const char* name : file_names) fs::create_symlink("/dev/null", dir / name);
    const Outcome o = run("1e-7 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, console_of_a_full_run);
}

TEST_F(Program, TheLinearResistanceVerletRunCarriesRoverMBeyondADouble) {
    // r/m = 0.5 / 1e-320 is beyond the largest double, but the extended
    // quotient is not: the first point stays finite.
    const Outcome o = run("1e-10 0 1e-320 0.5 10\n");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string verlet = file(3);
    EXPECT_EQ(verlet.substr(0, verlet.find('\n') + 1), "-5.00006e+300   -1e-019\n");
}

TEST_F(SafeOutput, AnUnreadableStandardInputIsReportedAndTouchesNoFile) {
    const Outcome o = shell("\"$T\" < . > ../stdout 2> ../stderr");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory: cannot read standard input: Is a directory\n");
    EXPECT_TRUE(listing().empty());
}

TEST_F(SafeOutput, AHugeWordIsQuotedShortAndReadInBoundedMemory) {
    // 30 million digits: a program keeping the word would hold 30 MB. The
    // shell makes them, so that this process stays small.
    const Outcome o = shell(
        "{ printf 1; head -c 30000000 /dev/zero | tr '\\0' 0; printf '\\n0.1 45 1 0.1 10\\n'; } | \"$T\" > "
        "../stdout 2> ../stderr");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "trajectory: \"1" + std::string(39, '0') + "...\" is too large for a double\n");
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), typical(k)) << file_names[k];
#ifndef TRAJECTORY_SANITIZED  // the sanitizers' own memory would hide the figure
    struct rusage usage {};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 16 * 1024) << "KB";
#endif
}

// The report reads only what the program writes, and says so briefly.

TEST_F(Program, TheReportQuotesALongMalformedLineShortAndSafely) {
    run("0.1 45 1 0.1 10\n");
    write_file(dir / file_names[0], "0    0\n\x1b[31m" + std::string(100000, 'z') + "\n");
    const Outcome o = compare();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(
        o.err,
        "trajectory-compare: For method without resistance.txt:2: a line too long for a point: \"\\x1b[31m" +
            std::string(35, 'z') + "...\"\n");
}

TEST_F(Program, TheReportRefusesAFifoAtOnceAndNamesTheDirectoryGiven) {
    fs::create_directory(dir / "out");
    ASSERT_EQ(mkfifo((dir / "out" / file_names[3]).c_str(), 0644), 0);
    const Outcome o = compare("out");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(
        o.err,
        "trajectory-compare: out/For method without resistance.txt: cannot open: No such file or directory\n"
        "trajectory-compare: out/For method with resistance.txt: cannot open: No such file or directory\n"
        "trajectory-compare: out/For method Verle 1.txt: cannot open: No such file or directory\n"
        "trajectory-compare: out/For method Verle 2.txt: not a regular file\n"
        "trajectory-compare: no trajectory file could be read; run trajectory first\n");
}

// Files that are there but cannot be read are not cured by running the
// program: no advice to run it.
TEST_F(Program, TheReportAdvisesRunningTheProgramOnlyWhereFilesAreMissing) {
    fs::create_directory(dir / "out");
    for (const char* name : file_names) fs::create_directory(dir / "out" / name);
    const Outcome o = compare("out");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("out/For method Verle 2.txt: not a regular file\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.substr(o.err.rfind("trajectory-compare: no")),
              "trajectory-compare: no trajectory file could be read\n");
}

// A directory that is not there, or no directory, is said once, with no
// table; names in messages are the user's, with one slash, and shown
// safely.
TEST_F(Program, TheReportNamesItsDirectoryOnceAndSafely) {
    run("0.1 45 1 0.1 10\n");
    write_file(dir / "plain", "");
    const struct {
        const char* name;
        const char* arguments;
        const char* err;
    } cases[] = {
        {"Missing", "nowhere",
         "trajectory-compare: cannot read the directory \"nowhere\": No such file or directory\n"},
        {"AFile", "plain", "trajectory-compare: cannot read the directory \"plain\": Not a directory\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = compare(c.arguments);
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_EQ(o.out, "") << c.name;
        EXPECT_EQ(o.err, c.err) << c.name;
    }
    fs::create_directory(dir / "sub");
    write_file(dir / "sub" / file_names[0], "0    0\nx\n");
    const Outcome slash = compare("sub/");
    EXPECT_EQ(
        slash.err.substr(0, slash.err.find('\n') + 1),
        "trajectory-compare: sub/For method without resistance.txt:2: expected two numbers, found \"x\"\n");
    fs::create_directory(dir / "odd\nname");
    const Outcome odd = compare("'odd\nname'");
    EXPECT_EQ(
        odd.err.substr(0, odd.err.find('\n') + 1),
        "trajectory-compare: \"odd\\x0aname/For method without resistance.txt\": cannot open: No such file "
        "or directory\n");
}

TEST_F(Program, ADeviationFromASinglePairOfPointsIsSaidToBeOne) {
    write_file(dir / file_names[0], "0    0\n1    -1\n");
    write_file(dir / file_names[1], "0    0\n1    -1\n");
    write_file(dir / file_names[2], "1   -1\n");
    write_file(dir / file_names[3], "1   -1.5\n");
    const Outcome o = compare();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "trajectory-compare: the deviation rests on a single pair of points\n");
    run("0.1 45 1 0.1 10\n");
    EXPECT_EQ(compare().err, "");
}

// On a terminal standard output and error meet: the report's messages
// come after its table, never inside a row.
TEST_F(Program, TheReportsMessagesComeAfterItsTable) {
    run("0.1 45 1 0.1 10\n");
    fs::remove(dir / file_names[1]);
    const Outcome o = compare("2>&1");
    const std::string message = "trajectory-compare: For method with resistance.txt: cannot open";
    const std::size_t last_row = o.out.rfind(methods[method_count - 1].short_label);
    ASSERT_NE(o.out.find(message), std::string::npos) << o.out;
    EXPECT_GT(o.out.find(message), last_row) << o.out;
    EXPECT_EQ(o.out.find("run trajectory first"), std::string::npos) << "three files were read";
}

// For a program: the same figures as CSV under a fixed header, labels
// with a comma quoted, 12 significant digits that round to the table's.
TEST_F(Program, TheReportAsCsvHoldsTheTablesFigures) {
    run("0.1 45 1 0.1 10\n");
    const Outcome table = compare("--wide");
    const Outcome csv = compare("--csv");
    EXPECT_EQ(csv.status, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "method,file,points,steps,range,apex,deviation,range_diff,error");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line,
              "exact without resistance,For method without resistance.txt,16,15,9.99419253214,2.49975,,,");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(
        line.rfind("\"exact, linear resistance\",For method with resistance.txt,15,14,9.12237703426,", 0), 0U)
        << line;
    std::string last;
    while (std::getline(lines, line)) last = line;
    EXPECT_EQ(
        last,
        "\"Verlet, linear resistance\",For method Verle 2.txt,13,13,8.35710072999,2.02341,0.736940647896,"
        "-0.765276304271,");
    // Rounded to six digits they are the table's.
    EXPECT_NE(table.out.find("     8.3571      2.02341     0.736941    -0.765276\n"), std::string::npos)
        << table.out;
    fs::remove(dir / file_names[0]);
    const Outcome missing = compare("--csv");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find(
                  "exact without resistance,For method without resistance.txt,,,,,,,For method without "
                  "resistance.txt: cannot open: No such file or directory\n"),
              std::string::npos)
        << missing.out;
}

}  // namespace
