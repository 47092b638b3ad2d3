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
    const Outcome early = run("0.1 45 1");
    EXPECT_EQ(early.status, 1);
    EXPECT_NE(early.err.find("input ended"), std::string::npos);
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

TEST_F(Program, AFailedStandardOutputIsReported) {
    const Outcome o = shell("\"$T\" < ../stdin > /dev/full 2> ../stderr", "0.1 45 1 0.1 10\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory: cannot write standard output: No space left on device\n");
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), typical(k)) << file_names[k];
}

TEST_F(Program, AByteOrderMarkBeforeTheFirstNumberIsSkipped) {
    const Outcome o =
        run("\xef\xbb\xbf"
            "0.1\n45\n1\n0.1\n10\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), typical(k)) << file_names[k];
}

TEST_F(Program, AByteOrderMarkThatArrivesAloneIsSkippedToo) {
    // The mark alone in the pipe until the program has read it (the pipe
    // empty again), so that it is all the first read gets: the number
    // comes in a read of its own.
    const Outcome o = shell(
        "/usr/bin/python3 -c '\n"
        "import array, fcntl, subprocess, sys, termios, time\n"
        "p = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=open(\"../stdout\", \"wb\"),\n"
        "                     stderr=open(\"../stderr\", \"wb\"))\n"
        "p.stdin.write(b\"\\xef\\xbb\\xbf\"); p.stdin.flush()\n"
        "waiting = array.array(\"i\", [1])\n"
        "while waiting[0] > 0:\n"
        "    fcntl.ioctl(p.stdin.fileno(), termios.FIONREAD, waiting)\n"
        "    time.sleep(0.001)\n"
        "p.stdin.write(b\"0.1 45 1 0.1 10\\n\"); p.stdin.close()\n"
        "sys.exit(p.wait())' \"$T\"");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    for (int k = 0; k < file_count; ++k) EXPECT_EQ(file(k), typical(k)) << file_names[k];
}

TEST_F(Program, AFlightOfFourteenMillionPointsIsNotCut) {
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

TEST_F(Program, AnUnreadableStandardInputIsReportedAndTouchesNoFile) {
    const Outcome o = shell("\"$T\" < . > ../stdout 2> ../stderr");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory: cannot read standard input: Is a directory\n");
    EXPECT_TRUE(listing().empty());
}

TEST_F(Program, AHugeWordIsQuotedShortAndReadInBoundedMemory) {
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

// Files that are there but cannot be read are not cured by running the
// program: no advice to run it.
// A directory that is not there, or no directory, is said once, with no
// table; names in messages are the user's, with one slash, and shown
// safely.
// On a terminal standard output and error meet: the report's messages
// come after its table, never inside a row.
// For a program: the same figures as CSV under a fixed header, labels
// with a comma quoted, 12 significant digits that round to the table's.
}  // namespace
