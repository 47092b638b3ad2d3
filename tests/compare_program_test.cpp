// trajectory-compare end to end: the built tool run in a fresh directory
// on the program's own files and on hand-made ones, its report compared
// line for line.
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

// The program's fixture: its files made by the built program, then read.
class Compare : public Program {};

// Compares the wide table byte for byte with the stored report of the same five inputs, so a
// change in spacing, rounding or row order shows up here.
TEST_F(Compare, TheReportOfTheTypicalRun) {
    run("0.1 45 1 0.1 10\n");
    const Outcome o = compare("--wide");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, read_file(fs::path(TEST_DATA_DIR) / "typical" / "report.txt"));
}

// One file has a bad second line and another is gone: both are named on standard error and the
// status is 1, but the table is still printed. The directory is given as ".", yet the messages
// carry the bare file names without "./".
TEST_F(Compare, TheReportNamesAMalformedLineAndGoesOn) {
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
    // Three lines are checked: the heading and the two exact rows, which do not depend on the
    // Verlet files. Adding 1 takes the line end into each piece, so a row with extra cells would
    // not match, and the next search starts on the following line.
    for (int line = 0, start = 0; line < 3; ++line) {
        const auto end = report.find('\n', start) + 1;
        EXPECT_NE(o.out.find(report.substr(start, end - start)), std::string::npos) << o.out;
        start = static_cast<int>(end);
    }
    EXPECT_NE(o.out.find("Verlet, quadratic resistance   (not read)"), std::string::npos) << o.out;
}

// The range is where the line between the last two points crosses the ground: the exact linear
// file falls from (2, 1) to (3, -1), giving 2.5, and the Verlet one from (3, 1) to (3.5, -1),
// giving 3.25, hence the difference 0.75. Steps are points minus one for the exact files, which
// include the launch point, and equal the points for the Verlet files, which begin one step later.
TEST_F(Compare, TheReportOfHandMadeFiles) {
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

// The narrow table has shorter labels and rounds the deviation to three digits: (2, 3.123456) and
// (2, 1) are 2.123456 apart, printed as 2.12, while the apex keeps six digits as 3.12346.
TEST_F(Compare, TheReportFitsEightyColumns) {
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
    // Real runs are measured as well, since long figures could widen a row. With a step of 1e-5
    // the flight of about 1.41 s without resistance takes more than 140000 steps, so the counts
    // have six digits.
    for (const char* job : {"0.1 45 1 0.1 10\n", "1e-5 45 1 0.1 10\n", "0.001 60 0.2 0.9 30\n"}) {
        run(job);
        std::istringstream lines(compare().out);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80U) << job << line;
    }
}

TEST_F(Compare, TheReportOfCrlfFilesIsTheReportOfTheFiles) {
    run("0.1 45 1 0.1 10\n");
    // Taken first, because the loop below overwrites the files it was made from.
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

// The cut leaves "1.", which still reads as a number, so the missing line end is the one sign that
// the line is incomplete. Accepting it would give a false third point and a shorter flight instead
// of an error.
TEST_F(Compare, AFileCutShortIsMalformedNotAShorterFlight) {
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

// The added line spoils the whole exact file: the good points before it are not used for a partial
// comparison. The Verlet row then shows "-" in both comparison columns, whereas rows that have no
// comparison leave them blank.
TEST_F(Compare, WithoutTheWholeExactFileNoDeviationIsComputed) {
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

// The launch point is not in the Verlet files, so the apex must come from the first point read; a
// maximum that started at 0 would print 0 here. The range of a flight already below the ground at
// its first point is 0.
TEST_F(Compare, AFlightThatNeverRisesHasItsHighestPointAsApex) {
    run("0.1 -30 1 0.1 10\n");
    const Outcome o = compare("--wide");
    EXPECT_EQ(o.status, 0) << o.err;
    // Each Verlet file has one line, below the launch point: its apex is
    // below zero.
    EXPECT_NE(o.out.find("Verlet, quadratic resistance           1         1            0        -0.55\n"),
              std::string::npos)
        << o.out;
    // Matched only up to the apex, because the deviation and range difference follow in this row.
    // The quadratic row above has no such cells and is matched through its line end.
    EXPECT_NE(o.out.find("Verlet, linear resistance              1         1            0       -0.595"),
              std::string::npos)
        << o.out;
}

// Without its threads the tool must still finish with the same table. The limit is set in the
// shell that starts it, and && stops the tool from running unlimited if ulimit is refused, so the
// test cannot pass without the limit in force.
TEST_F(Compare, TheReportReadsOneFileAfterAnotherWhereThreadsCannotStart) {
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

// Misuse of the command line has status 2, apart from the 1 of files that cannot be read, and
// prints no table. The arguments pass through a shell, so '' arrives as an empty argument rather
// than as none, which would mean the current directory.
TEST_F(Compare, TheReportsMisuseIsOneLineTheTryLineAndStatusTwo) {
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

TEST_F(Compare, AVerletFileLongerThanTheExactOneIsPairedOnlyWhileBothLast) {
    write_file(dir / file_names[0], "0    0\n1    -1\n");
    write_file(dir / file_names[1], "0    0\n1    1\n2    -1\n");
    write_file(dir / file_names[2], "1   -1\n");
    // Lines 1 and 2 stand at the exact file's last two instants; the rest
    // has no partner and must not count, however far off.
    write_file(dir / file_names[3], "1   1.5\n2   -1\n50   50\n60   -60\n");
    const Outcome o = compare("--wide");
    EXPECT_EQ(o.status, 0) << o.err;
    // This row is the last of the table, so the text from its label to the end of the output is
    // the row alone.
    const std::string row = o.out.substr(o.out.rfind("Verlet, linear resistance"));
    EXPECT_EQ(row,
              "Verlet, linear resistance              4         4      54.5455           50          0.5     "
              " 53.0455\n");
}

// An empty file has no malformed line to report, so the lack of points is an error of its own, and
// its message carries no line number.
TEST_F(Compare, AnEmptyFileHasNoPoints) {
    run("0.1 45 1 0.1 10\n");
    write_file(dir / file_names[0], "");
    const Outcome o = compare();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory-compare: For method without resistance.txt: no points\n");
}

// Writing to /dev/full fails with ENOSPC. Output is buffered, so the failure may surface as late
// as the final flush, and a tool that did not look there would report success for a lost table.
TEST_F(Compare, AReportThatCannotBeWrittenFails) {
    run("0.1 45 1 0.1 10\n");
    const Outcome o = compare("> /dev/full");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "trajectory-compare: write error: No space left on device\n");
}

// No run() comes first, so the help must not depend on trajectory files. "k + 1" stands for the
// pairing rule: Verlet line k against exact line k + 1.
TEST_F(Compare, TheReportExplainsItsColumns) {
    const Outcome o = compare("--help");
    EXPECT_EQ(o.status, 0);
    for (const char* word : {"points", "steps", "range", "apex", "deviation", "range diff", "k + 1"}) {
        EXPECT_NE(o.out.find(word), std::string::npos) << word;
    }
}

// The quoted part is cut to 40 characters, counted before escaping: the colour sequence takes 5 of
// them, which leaves 35 letters. Its escape byte is shown as text so that it cannot act on the
// terminal.
TEST_F(Compare, TheReportQuotesALongMalformedLineShortAndSafely) {
    run("0.1 45 1 0.1 10\n");
    write_file(dir / file_names[0], "0    0\n\x1b[31m" + std::string(100000, 'z') + "\n");
    const Outcome o = compare();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(
        o.err,
        "trajectory-compare: For method without resistance.txt:2: a line too long for a point: \"\\x1b[31m" +
            std::string(35, 'z') + "...\"\n");
}

// Opening a FIFO for reading normally waits for a writer, so a plain open would hang here; the
// tool has to look at the file type instead.
TEST_F(Compare, TheReportRefusesAFifoAtOnceAndNamesTheDirectoryGiven) {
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

// Directories bear the file names, so nothing is missing and running the program would not help.
// The last message therefore ends without the advice that follows when files are absent.
TEST_F(Compare, TheReportAdvisesRunningTheProgramOnlyWhereFilesAreMissing) {
    fs::create_directory(dir / "out");
    for (const char* name : file_names) fs::create_directory(dir / "out" / name);
    const Outcome o = compare("out");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("out/For method Verle 2.txt: not a regular file\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.substr(o.err.rfind("trajectory-compare: no")),
              "trajectory-compare: no trajectory file could be read\n");
}

// The working directory holds good files, so a fallback to it would print a table instead of
// failing. A bad directory gives a single message, not one for each file.
TEST_F(Compare, TheReportNamesItsDirectoryOnceAndSafely) {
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
    // The slash already typed must not be doubled in the message. The other files are missing from
    // sub, so just the first line of the errors is compared.
    fs::create_directory(dir / "sub");
    write_file(dir / "sub" / file_names[0], "0    0\nx\n");
    const Outcome slash = compare("sub/");
    EXPECT_EQ(
        slash.err.substr(0, slash.err.find('\n') + 1),
        "trajectory-compare: sub/For method without resistance.txt:2: expected two numbers, found \"x\"\n");
    // A line end in the directory name would split the message in two, so it is shown as \x0a and
    // the path is put in quotes, which ordinary paths do not get.
    fs::create_directory(dir / "odd\nname");
    const Outcome odd = compare("'odd\nname'");
    EXPECT_EQ(
        odd.err.substr(0, odd.err.find('\n') + 1),
        "trajectory-compare: \"odd\\x0aname/For method without resistance.txt\": cannot open: No such file "
        "or directory\n");
}

// The exact file's second point and the one Verlet line make the single pair. That earns a notice
// on standard error but is no failure, so the status stays 0. The ordinary run afterwards has 13
// pairs, and the notice must be gone.
TEST_F(Compare, ADeviationFromASinglePairOfPointsIsSaidToBeOne) {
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

// Joining the two streams makes their order visible. Standard output is buffered when it is not a
// terminal and standard error is not, so without a flush in between the messages could overtake
// the table.
TEST_F(Compare, TheReportsMessagesComeAfterItsTable) {
    run("0.1 45 1 0.1 10\n");
    fs::remove(dir / file_names[1]);
    const Outcome o = compare("2>&1");
    const std::string message = "trajectory-compare: For method with resistance.txt: cannot open";
    const std::size_t last_row = o.out.rfind(methods[method_count - 1].short_label);
    ASSERT_NE(o.out.find(message), std::string::npos) << o.out;
    EXPECT_GT(o.out.find(message), last_row) << o.out;
    EXPECT_EQ(o.out.find("run trajectory first"), std::string::npos) << "three files were read";
}

// The CSV carries up to twelve significant digits where the table has six, and a cell without a
// figure stays empty instead of showing a dash.
TEST_F(Compare, TheReportAsCsvHoldsTheTablesFigures) {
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
    // The label contains a comma and so is quoted. rfind with start 0 returns 0 just when the line
    // begins with the text; the later cells are left open.
    EXPECT_EQ(
        line.rfind("\"exact, linear resistance\",For method with resistance.txt,15,14,9.12237703426,", 0), 0U)
        << line;
    // Ends up holding the linear Verlet row. Its range difference is Verlet minus exact:
    // 8.35710072999 - 9.12237703426, about -0.765276.
    std::string last;
    while (std::getline(lines, line)) last = line;
    EXPECT_EQ(
        last,
        "\"Verlet, linear resistance\",For method Verle 2.txt,13,13,8.35710072999,2.02341,0.736940647896,"
        "-0.765276304271,");
    // Rounded to six digits they are the table's.
    EXPECT_NE(table.out.find("     8.3571      2.02341     0.736941    -0.765276\n"), std::string::npos)
        << table.out;
    // An unreadable file keeps its row: the six figures are empty and the error column holds the
    // message without the program's name in front.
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
