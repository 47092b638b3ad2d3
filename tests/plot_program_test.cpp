// plot-trajectories end to end: the built tool on the typical run's files
// in a fresh directory, its chart, messages and status. Each case stands
// alone; all are skipped where gnuplot is not installed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "domain/methods.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Outcome;
using test_support::read_file;
using test_support::write_file;

// The fixture copies these files into a directory of its own for each case, so a case may delete
// or overwrite its copies and leave the originals as they are.
const fs::path typical_files = fs::path(TEST_DATA_DIR) / "typical";

// "command -v" only looks the name up on the PATH, so gnuplot itself is not started for the
// question; status 0 means it was found.
bool gnuplot_installed() { return test_support::shell_status("command -v gnuplot > /dev/null 2>&1") == 0; }

// Searching backwards from position 0 can match only at the start, so this is a "starts with"
// test. The eight signature bytes hold no NUL, so the literal is compared whole. What follows the
// signature is not looked at.
bool is_png(const fs::path& path) { return read_file(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// Every "<title>...</title>" of an SVG, in order.
std::vector<std::string> svg_titles(const std::string& svg) {
    std::vector<std::string> titles;
    // [^<]* cannot run over the next tag, so two titles on one line come out as two matches. The
    // regex needs a name of its own: the iterator keeps a pointer to it and would dangle with a
    // temporary.
    const std::regex title("<title>([^<]*)</title>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), title); it != std::sregex_iterator(); ++it)
        titles.push_back((*it)[1]);
    return titles;
}

// The key's entries for curves: the titles less the document's own,
// gnuplot's names for plot elements, and the two marks.
std::vector<std::string> key_titles(const std::string& svg) {
    std::vector<std::string> keys;
    const std::vector<std::string> titles = svg_titles(svg);
    // Starting at 1 skips the document's own title, which comes first. With no titles at all the
    // loop does not run and the result is empty.
    for (std::size_t k = 1; k < titles.size(); ++k) {
        const std::string& t = titles[k];
        // gnuplot's own names go on after the prefix, so they are matched by their start; the two
        // marks must match whole, so a curve whose title merely contains "apex" would stay.
        if (t.rfind("gnuplot_plot_", 0) == 0 || t == "apex" || t == "landing") continue;
        keys.push_back(t);
    }
    return keys;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search goes on behind the whole match, so matches do not overlap: "aa" is counted twice
    // in "aaaa". The part must not be empty, or the position would never advance and the loop
    // would not end.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Whether process `pid` has ended (a zombie nobody reaped counts), waiting
// for it up to five seconds.
bool ends_soon(const std::string& pid) {
    // The state is polled because the process is not a child of this test and so cannot be waited
    // for.
    return test_support::wait_until(
        [&pid] {
            const std::string stat = read_file("/proc/" + pid + "/stat");
            // An empty text is taken for a process that no longer has an entry in /proc. Otherwise
            // the state letter stands after the command name in parentheses, as in "123 (sleep)
            // Z"; looking for ") Z" works even where the name itself holds spaces, which counting
            // fields would not.
            return stat.empty() || stat.find(") Z") != std::string::npos;
        },
        std::chrono::seconds(5));
}

// Where a new file named `name` was kept aside in `aside` (the TMPDIR of
// the run); empty where it was not.
fs::path kept_aside(const fs::path& aside, const std::string& name) {
    // The end of the directory's name is not known beforehand, so it is found by its start. The
    // first match in directory order, which is unspecified, is taken: each case therefore gives
    // its run a fresh TMPDIR.
    const auto made =
        std::find_if(fs::directory_iterator(aside), fs::directory_iterator(), [](const auto& entry) {
            return entry.path().filename().string().rfind("trajectory-results.", 0) == 0;
        });
    // A default-made directory_iterator is the end iterator, so this comparison means that nothing
    // matched.
    return made == fs::directory_iterator() ? fs::path() : made->path() / name;
}

// A chart kept aside in `aside` for `reason`: a PNG there, and the one
// line that says so, naming the chart as given and where the new one is.
void expect_kept_aside(const Outcome& o, const fs::path& aside, const std::string& name,
                       const std::string& reason) {
    // The name may have a folder in it: "small/chart.png" is looked for as "chart.png" in the
    // directory kept aside, while the message must quote it as it was given.
    const fs::path kept = kept_aside(aside, fs::path(name).filename().string());
    EXPECT_TRUE(is_png(kept));
    // Standard error is compared whole, so any further line, such as a warning of gnuplot's, fails
    // the case too.
    EXPECT_EQ(o.err, "plot-trajectories: cannot replace \"" + name + "\": " + reason +
                         "; the new file is kept as \"" + kept.string() + "\", the old one unchanged\n");
}

// GoogleTest makes a new fixture object for each test, so each has its own temporary directory.
// The program runs in "work" below it; helpers such as the fake gnuplot, the TMPDIR of a run or a
// title file lie beside "work", where they cannot be mistaken for something the program left
// there.
class Plot : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp returns from it at once and GoogleTest does not run the test's body, so
        // the cases need no check of their own.
        if (!gnuplot_installed()) GTEST_SKIP() << "gnuplot is not installed";
        // With an empty path "work" would be relative and would be made in whatever directory the
        // tests were started from.
        ASSERT_FALSE(temporary.path().empty());
        dir = temporary.path() / "work";
        fs::create_directory(dir);
        copy_typical_files();
    }

    void copy_typical_files() const {
        // The file names come from the program's own table of methods, so the copies are named as
        // the program looks for them.
        for (const Method& m : methods)
            fs::copy_file(typical_files / m.file, dir / m.file, fs::copy_options::overwrite_existing);
    }

    // plot-trajectories with `arguments` (shell words) in `dir`; `before`
    // goes before the command (variables, a setpriv).
    Outcome plot(const std::string& arguments, const std::string& before = "") const {
        // The quotes keep a path with spaces in one word. The arguments are not quoted here, so a
        // caller quotes its own words and may add a redirection. With "--svg" and "TMPDIR='/x'"
        // the shell gets: TMPDIR='/x' 'program' --svg.
        return test_support::run_in(dir, before + " '" PLOT_BINARY "' " + arguments);
    }

    // The program `trajectory` run on `job` in a new directory `name`,
    // returned; the typical files are not there.
    fs::path run_trajectory_in(const std::string& name, const std::string& job) const {
        fs::path where = temporary.path() / name;
        fs::create_directory(where);
        // EXPECT, not ASSERT: an ASSERT leaves by a plain return, which a function with a result
        // cannot have. After a failure the caller therefore goes on, with a directory that may
        // lack files.
        EXPECT_EQ(test_support::run_in(where, "'" TRAJECTORY_BINARY "'", job + "\n").status, 0) << job;
        return where;
    }

    // A stand-in for gnuplot: a shell script, first on the PATH given by
    // fake_path().
    void fake_gnuplot(const std::string& script, bool executable = true) const {
        fs::create_directories(temporary.path() / "fake");
        write_file(temporary.path() / "fake" / "gnuplot", script);
        // The default option replaces the mode rather than adding to it: 0700 for a script that
        // can be started, 0600 for one that the system refuses to execute.
        fs::permissions(temporary.path() / "fake" / "gnuplot",
                        executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    // The quoted $PATH is left for the shell to expand. Keeping the old directories behind the
    // fake one lets the scripts still find head, cat and sleep, while the name gnuplot is met in
    // the fake directory first.
    std::string fake_path() const { return "PATH='" + (temporary.path() / "fake").string() + "':\"$PATH\""; }

    std::string text(const std::string& name) const { return read_file(dir / name); }
    // The program's unfinished chart has a name that begins with a dot, as the nohup case below
    // relies on. A directory_iterator leaves out "." and "..", so an ordinary directory gives
    // false.
    bool hidden_files_left() const {
        return std::any_of(fs::directory_iterator(dir), fs::directory_iterator(),
                           [](const auto& entry) { return entry.path().filename().string()[0] == '.'; });
    }

    test_support::ScopedTempDir temporary;
    // Empty until SetUp has run; the helpers that use it must not be called before.
    fs::path dir;
};

// The order matters: a whole key is compared with this list, and the case of a single file name
// takes the first entry.
const char* const four_keys[] = {
    "exact without resistance: \"For method without resistance.txt\"",
    "exact, linear resistance: \"For method with resistance.txt\"",
    "Verlet, quadratic resistance: \"For method Verle 1.txt\"",
    "Verlet, linear resistance: \"For method Verle 2.txt\"",
};

TEST_F(Plot, TypicalRunWritesAPngAndSaysNothingElse) {
    const Outcome o = plot("");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(is_png(dir / "trajectories.png"));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "plot-trajectories: wrote \"trajectories.png\"\n");
}

TEST_F(Plot, SvgKeyNamesTheFourMethodsAndTheirFilesInRunOrder) {
    // The space in the name also shows that the output's name is taken as one word.
    ASSERT_EQ(plot("--svg -o 'chart one.svg'").status, 0);
    EXPECT_EQ(key_titles(text("chart one.svg")),
              std::vector<std::string>(std::begin(four_keys), std::end(four_keys)));
}

TEST_F(Plot, DefaultTitleNamesTheDirectoryOnTheChartAndAsTheDocumentsTitle) {
    ASSERT_EQ(plot("--svg -o chart.svg").status, 0);
    const std::string svg = text("chart.svg");
    // The default title holds the resolved path. Where the temporary directory is reached through
    // a link, the path as the test knows it would differ, so it is resolved here too.
    const std::string title =
        "Flight of a body launched from the ground: the files in " + fs::canonical(dir).string();
    // front() on an empty vector is undefined, so the test must stop here if there is no title.
    ASSERT_FALSE(svg_titles(svg).empty());
    EXPECT_EQ(svg_titles(svg).front(), title);
    EXPECT_NE(svg.find("<text>" + title), std::string::npos);
}

TEST_F(Plot, AxesCarryTheirUnitsAndTheKeyNamesTheMarks) {
    ASSERT_EQ(plot("--svg -o chart.svg").status, 0);
    const std::string svg = text("chart.svg");
    // The bracket before the text and the closing tags behind it pin the whole label, so a longer
    // text that merely contains these words does not pass.
    for (const char* part :
         {">x (m)</tspan></text>", ">height (m)</tspan></text>", "<text>apex</text>", "<text>landing</text>"})
        EXPECT_NE(svg.find(part), std::string::npos) << part;
}

TEST_F(Plot, AwkwardFilesAreDrawnAndTheMissingOneIsNamed) {
    fs::remove(dir / "For method Verle 2.txt");
    // The three files left are one point below the ground, a start followed by nan, and infinities
    // between two finite points. None of them may keep the chart from being drawn.
    write_file(dir / "For method Verle 1.txt", "0.5   -2.5\n");
    write_file(dir / "For method with resistance.txt", "0    0\nnan    nan\n");
    write_file(dir / "For method without resistance.txt", "0    0\n1    inf\n2    -inf\n3    -1\n");
    const Outcome o = plot("-o awkward.png");
    EXPECT_TRUE(is_png(dir / "awkward.png"));
    EXPECT_NE(o.err.find("plot-trajectories: For method Verle 2.txt: cannot open: No such file or directory; "
                         "left out\n"),
              std::string::npos)
        << o.err;
}

TEST_F(Plot, AQuoteInTmpdirRunsNothing) {
    const fs::path ran = temporary.path() / "ran";
    // Put unescaped into a single-quoted gnuplot string, this name would end the string and run
    // "touch". The slashes in the inner path split the name into several nested directories, so
    // create_directories is needed below.
    const fs::path odd = temporary.path() / ("x'; system('touch " + ran.string() + "'); print '");
    fs::create_directories(odd);
    // The value stands in double quotes because it holds single quotes itself.
    plot("-o odd.png", "TMPDIR=\"" + odd.string() + "\"");
    EXPECT_TRUE(is_png(dir / "odd.png"));
    // The chart alone would not prove the point: the file "ran" would exist if the name had been
    // run as a command.
    EXPECT_FALSE(fs::exists(ran));
}

TEST_F(Plot, OutputNamingADirectoryIsAnError) {
    fs::create_directory(dir / "existing-dir");
    const Outcome o = plot("-o existing-dir");
    // Status 1 stands for a run that failed; misuse of the options, such as an unknown ending or
    // method, gives 2.
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("is a directory"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::is_empty(dir / "existing-dir"));
}

TEST_F(Plot, ADirectoryAndAFifoForFilesAreLeftOutAndTheRestDrawn) {
    fs::remove(dir / "For method Verle 1.txt");
    fs::create_directory(dir / "For method Verle 1.txt");
    fs::remove(dir / "For method Verle 2.txt");
    ASSERT_EQ(::mkfifo((dir / "For method Verle 2.txt").c_str(), 0644), 0);
    // Opening a FIFO to read waits for a writer, and none comes here. Should the program wait,
    // timeout ends it with status 124 and the check for 0 fails, instead of the test hanging.
    const Outcome o = plot("-o odd-files.png", "timeout 60");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(is_png(dir / "odd-files.png"));
    // One message for the directory and one for the FIFO.
    EXPECT_EQ(count_of(o.err, "not a regular file; left out"), 2u) << o.err;
}

TEST_F(Plot, ExponentNotationIsDrawnLikeAnyNumber) {
    // Exponents of three digits, as some C libraries print them, must read like those of two.
    write_file(dir / "For method without resistance.txt",
               "0    0\n1e-005    2.5e-005\n2e-005    -1.2e-006\n");
    const Outcome o = plot("--svg -o exponents.svg");
    EXPECT_EQ(o.err, "");
    EXPECT_NE(text("exponents.svg").find("<title>exact without resistance: "), std::string::npos);
}

TEST_F(Plot, ThinningKeepsTheLastPoint) {
    std::ostringstream long_file;
    // These points end at 49.999, and the one added after them lies at 1000. If thinning dropped
    // that last point, the x axis would have no reason to reach 1000 and its label would be
    // missing.
    for (int i = 0; i < 50000; ++i) long_file << i * 0.001 << "    " << i * 0.001 << '\n';
    long_file << "1000    -1\n";
    write_file(dir / "For method without resistance.txt", long_file.str());
    ASSERT_EQ(plot("--svg -o thinned.svg --methods none").status, 0);
    EXPECT_NE(text("thinned.svg").find("> 1000<"), std::string::npos);
}

TEST_F(Plot, NoFilesFailsAndSaysToRunTrajectoryFirst) {
    for (const Method& m : methods) fs::remove(dir / m.file);
    const Outcome o = plot("-o none.png");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("run trajectory first"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir / "none.png"));
}

TEST_F(Plot, NoGnuplotSaysHowToInstallIt) {
    // The program is started by its path, so the shell needs no PATH for it; only the search for
    // gnuplot fails.
    const Outcome o = plot("", "PATH=/nonexistent");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("apt-get install gnuplot-nox"), std::string::npos) << o.err;
}

// The shell first closes each descriptor above 2, since one inherited from the test would use up
// the limit. "ulimit -n 4" then allows the numbers 0 to 3, so one is left for the program's own
// use. The word after bash's script becomes $0, which is how the program's path gets into the
// exec.
TEST_F(Plot, TooFewDescriptorsGiveTheirReasonNotRunTrajectoryFirst) {
#ifdef TRAJECTORY_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime cannot start a thread with four descriptors";
#endif
    // The standard three and one more, whatever the test was started with.
    const Outcome o = test_support::run_in(
        dir,
        "bash -c 'for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\" 2> /dev/null; "
        "done; ulimit -n 4; exec \"$0\" -o few.png' '" PLOT_BINARY "'");
    EXPECT_EQ(o.status, 1);
    // That advice is for files that are not there. Here they are and cannot be opened, so the
    // system's reason must be given instead.
    EXPECT_EQ(o.err.find("run trajectory first"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Too many open files"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("plot-trajectories: none of the trajectory files could be drawn\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "few.png"));
}

TEST_F(Plot, SvgAloneWritesTrajectoriesSvg) {
    ASSERT_EQ(plot("--svg").status, 0);
    EXPECT_NE(text("trajectories.svg").find("<svg"), std::string::npos);
}

TEST_F(Plot, NothingIsLeftInTmpdirOrHiddenBesideTheChart) {
    // The directory is new and empty, so whatever is found in it afterwards comes from this run.
    fs::create_directory(temporary.path() / "empty-tmp");
    ASSERT_EQ(plot("-o clean.png", "TMPDIR='" + (temporary.path() / "empty-tmp").string() + "'").status, 0);
    EXPECT_TRUE(is_png(dir / "clean.png"));
    EXPECT_TRUE(fs::is_empty(temporary.path() / "empty-tmp"));
    EXPECT_FALSE(hidden_files_left());
}

TEST_F(Plot, AOnePointFlightIsAPointMark) {
    // A one-point line would not show: the mark is in the key and on the
    // chart, the only marks there besides the key's own.
    write_file(dir / "For method Verle 1.txt", "0.5   -2.5\n");
    ASSERT_EQ(plot("-o one-point.svg").status, 0);
    std::istringstream svg(text("one-point.svg"));
    int marks = 0;
    // Lines are counted that draw a symbol by referring to it. A line that also has an id defines
    // one symbol by means of another and draws nothing.
    for (std::string line; std::getline(svg, line);)
        if (line.find("xlink:href='#gpPt") != std::string::npos && line.find(" id=") == std::string::npos)
            ++marks;
    // One mark in the key and one on the chart; a mark in the key alone would give 1.
    EXPECT_GE(marks, 2);
}

TEST_F(Plot, CrlfFilesAreDrawn) {
    for (const Method& m : methods) {
        // Built from the originals: each line feed becomes two characters and every other one is
        // copied. Both branches are strings, since the conditional needs a common type.
        std::string crlf;
        for (const char c : read_file(typical_files / m.file))
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        write_file(dir / m.file, crlf);
    }
    const Outcome o = plot("--svg -o crlf.svg");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(key_titles(text("crlf.svg")).size(), 4u);
}

TEST_F(Plot, ALineOfNulBytesIsRefusedAtOnceAndTheRestDrawn) {
    {
        // 100 MB of NUL bytes, written a megabyte at a time.
        std::ofstream zeros(dir / "For method Verle 2.txt", std::ios::binary);
        const std::string megabyte(std::size_t{1} << 20, '\0');
        for (int k = 0; k < 100; ++k) zeros << megabyte;
    }
    // The stream was closed at the end of its block, so the file is complete by now. A program
    // that takes longer than 20 seconds is ended with status 124 and fails the next check.
    const Outcome o = plot("-o nul.png", "timeout 20");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(is_png(dir / "nul.png"));
    EXPECT_NE(o.err.find("For method Verle 2.txt:1: a line too long for a point"), std::string::npos)
        << o.err;
}

// The chart is a result file: a device is written through, never
// replaced; a format is asked for by the name.
TEST_F(Plot, ADeviceIsWrittenThrough) {
    // The shell opens device.png as standard error, and the chart must arrive there through the
    // device's name.
    ASSERT_EQ(plot("-o /dev/stderr 2> device.png").status, 0);
    EXPECT_TRUE(is_png(dir / "device.png"));
    const Outcome o = plot("-o /dev/null");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "") << "a device is not a file written";
    // A rename over the name would have left a regular file in the place of the device, which root
    // is able to do; the type shows that it is still a character device.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(Plot, ALinksTargetIsReplacedAndTheLinkKept) {
    fs::create_directory(dir / "charts");
    write_file(dir / "charts" / "target.png", "old\n");
    fs::create_symlink("charts/target.png", dir / "link.png");
    ASSERT_EQ(plot("-o link.png").status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_TRUE(is_png(dir / "charts" / "target.png"));
    // Nothing but the target is in its folder, so no unfinished file was left beside it either.
    EXPECT_EQ(test_support::sorted_names(dir / "charts"), std::vector<std::string>{"target.png"});
}

struct FormatCase {
    const char* name;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* head;  // what the file starts with
};

// GoogleTest finds this function by the argument's type; without it a failure would show the bytes
// of the struct.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from testing::Test, so only the parameter's interface is added.
// TestWithParam would bring in a second Test base.
class ChartFormats : public Plot, public testing::WithParamInterface<FormatCase> {};

TEST_P(ChartFormats, TheNamesEndingSetsTheFormat) {
    // No --svg here: the ending alone has to decide.
    ASSERT_EQ(plot(std::string("-o ") + GetParam().name).status, 0);
    EXPECT_EQ(text(GetParam().name).rfind(GetParam().head, 0), 0u);
}

// The name in capitals shows that the case of the ending does not matter. The names hold dots,
// which a test's name may not, so case_name makes them fit.
INSTANTIATE_TEST_SUITE_P(Names, ChartFormats,
                         testing::Values(FormatCase{"chart.pdf", "%PDF"}, FormatCase{"chart.svg", "<?xml"},
                                         FormatCase{"CHART.PNG", "\x89PNG"}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return test_support::case_name(info.index, info.param.name);
                         });

TEST_F(Plot, AnUnknownEndingIsRefusedBeforeAnyWork) {
    const Outcome o = plot("-o chart.gif");
    EXPECT_EQ(o.status, 2);
    EXPECT_FALSE(fs::exists(dir / "chart.gif"));
    EXPECT_NE(o.err.find("name it .png, .svg or .pdf"), std::string::npos) << o.err;
}

TEST_F(Plot, AReadOnlyChartIsKeptAndTheNewOneKeptAsideAndNamed) {
    // As root every file may be written: the case runs as nobody.
    std::string as_user;
    // setpriv is tried on the command "true" first, so that a system without it, or without that
    // user or group, skips the case rather than failing it.
    if (::geteuid() == 0) {
        if (test_support::shell_status(
                "setpriv --reuid=nobody --regid=nogroup --clear-groups true 2> /dev/null") != 0)
            GTEST_SKIP() << "cannot run as nobody";
        as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
        // The other user must be able to enter these directories and write in them. Otherwise the
        // run would fail over the directory and not over the chart, which is what the case is
        // about.
        fs::permissions(temporary.path(), fs::perms::all);
        fs::permissions(dir, fs::perms::all);
        for (const Method& m : methods)
            fs::permissions(dir / m.file, fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::group_write |
                                              fs::perms::others_read | fs::perms::others_write);
    }
    write_file(dir / "kept.png", "old\n");
    // Only now, since the old content had to be written first. The directory stays writable, so a
    // rename could still replace the chart; the case demands that the file's own mode is
    // respected.
    fs::permissions(dir / "kept.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path aside = temporary.path() / "aside";
    fs::create_directory(aside);
    // Open to all and sticky, like the usual /tmp, so that the other user can make a directory in
    // it.
    fs::permissions(aside, fs::perms::all | fs::perms::sticky_bit);
    // The variable stands before setpriv, which passes its environment on to the program.
    const Outcome o = plot("-o kept.png", "TMPDIR='" + aside.string() + "' " + as_user);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(text("kept.png"), "old\n");
    EXPECT_EQ(o.out, "");
    expect_kept_aside(o, aside, "kept.png", "the file may not be written (Permission denied)");
}

TEST_F(Plot, OnAFullFileSystemTheOldChartIsKeptAndTheNewOneKeptAside) {
    const fs::path small = dir / "small";
    fs::create_directory(small);
    // The mount is tried only as root, since || stops at the first true condition. With pages of 4
    // KiB the file system holds two, and the old chart takes one of them, so the new chart does
    // not fit beside it.
    if (::geteuid() != 0 || test_support::shell_status("mount -t tmpfs -o size=8k tmpfs '" + small.string() +
                                                       "' 2> /dev/null") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs";
    write_file(small / "chart.png", "old\n");
    // Outside the small file system, so there is room for the new chart.
    const fs::path aside = temporary.path() / "full-aside";
    fs::create_directory(aside);
    const Outcome o = plot("-o small/chart.png", "TMPDIR='" + aside.string() + "'");
    // What the checks need is read before unmounting, which takes the files away. The unmounting
    // comes before the checks because a mount left behind would keep the temporary directory from
    // being removed.
    const std::string kept_old = read_file(small / "chart.png");
    const std::vector<std::string> left = test_support::sorted_names(small);
    EXPECT_EQ(test_support::shell_status("umount '" + small.string() + "'"), 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(kept_old, "old\n");
    EXPECT_EQ(left, std::vector<std::string>{"chart.png"});
    expect_kept_aside(o, aside, "small/chart.png", "its file system is full (No space left on device)");
}

// --title is the user's text, never gnuplot's.
TEST_F(Plot, ATitleWithAQuoteAndALineEndIsShownAsTypedAndRunsNothing) {
    const fs::path ran = temporary.path() / "ran-title";
    // The title goes through a file because it holds both a quote and a line end. The shell does
    // not parse the result of $(cat) again, so inside double quotes it reaches the program
    // unchanged.
    write_file(temporary.path() / "title", "It's mine'\nsystem('touch " + ran.string() + "')");
    ASSERT_EQ(plot("--svg -o titled.svg --title \"$(cat ../title)\"").status, 0);
    // The line end is shown as a space: "mine'" and "system(" stand on one line of the chart.
    EXPECT_NE(text("titled.svg").find("<text>It's mine' system('touch "), std::string::npos);
    EXPECT_FALSE(fs::exists(ran));
}

TEST_F(Plot, ATitleWithDoubledQuotesDoubleQuotesAndABackslashIsShownAsTyped) {
    const Outcome o = plot(R"(--svg -o quotes.svg --title "it''s \"q\" back\\slash")");
    EXPECT_EQ(o.err, "");
    EXPECT_NE(text("quotes.svg").find(R"(<text>it''s "q" back\slash</text>)"), std::string::npos);
}

TEST_F(Plot, ALongTitleIsWrappedIntoLinesEachWordKept) {
    std::string title;
    // The words run from word01 to word40, padded to one length. With the blanks and "end" the
    // title has 40 * 7 + 3 = 283 characters, too many for one line.
    for (int k = 1; k <= 40; ++k) title += (k < 10 ? "word0" : "word") + std::to_string(k) + " ";
    title += "end";
    ASSERT_EQ(plot("--svg -o long.svg --title '" + title + "'").status, 0);
    const std::string svg = text("long.svg");
    const std::regex line("<text>(word[^<]*)</text>");
    std::string joined;
    int lines = 0;
    // The lines are put together again with one blank between them, so the result equals the title
    // only if no word was lost, cut or moved.
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator();
         ++it, ++lines)
        joined += (joined.empty() ? "" : " ") + (*it)[1].str();
    EXPECT_GE(lines, 2);
    EXPECT_EQ(joined, title);
}

// gnuplot's word is not taken for a chart.
struct FakeGnuplot {
    // This becomes the test's name unchanged, so it may hold only letters, digits and underscores.
    const char* name;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* script;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    int status;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* message;  // standard error, whole
};

void PrintTo(const FakeGnuplot& c, std::ostream* out) { *out << c.name; }

class FakeGnuplots : public Plot, public testing::WithParamInterface<FakeGnuplot> {};

TEST_P(FakeGnuplots, TheOldChartIsKeptAndTheReasonSaid) {
    // The fake must be in place before the run, and the old chart too, as its survival is what is
    // checked.
    fake_gnuplot(GetParam().script);
    write_file(dir / "good.png", "old\n");
    const Outcome o = plot("-o good.png", fake_path());
    EXPECT_EQ(o.status, GetParam().status);
    EXPECT_EQ(text("good.png"), "old\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, GetParam().message);
    EXPECT_FALSE(hidden_files_left());
}

// Octal 211 and 032 are the bytes 0x89 and 0x1a, so the third script starts with a true PNG
// signature: a good start is not enough without the end. Status 127 is also what a shell gives for
// a missing command, yet here gnuplot did start and must not be reported missing. The last case
// shows that the place, "/dev/fd/3" with its line number, is cut from gnuplot's message.
INSTANTIATE_TEST_SUITE_P(
    Gnuplots, FakeGnuplots,
    testing::Values(FakeGnuplot{"draws_nothing", "#!/bin/sh\nexit 0\n", 1,
                                "plot-trajectories: gnuplot's output is not a whole chart; left out\n"},
                    FakeGnuplot{"stops_mid_chart", "#!/bin/sh\nhead -c 100 /usr/bin/env; exit 0\n", 1,
                                "plot-trajectories: gnuplot's output is not a whole chart; left out\n"},
                    FakeGnuplot{"png_without_its_end",
                                "#!/bin/sh\nprintf '\\211PNG\\r\\n\\032\\n'; head -c 5000 /usr/bin/env\n", 1,
                                "plot-trajectories: gnuplot's output is not a whole chart; left out\n"},
                    FakeGnuplot{"starts_and_fails_with_127", "#!/bin/sh\nexit 127\n", 1,
                                "plot-trajectories: gnuplot failed (exit status 127)\n"},
                    FakeGnuplot{
                        "fails_with_last_words",
                        "#!/bin/sh\necho '\"/dev/fd/3\" line 7: undefined variable: oops' >&2\nexit 1\n", 1,
                        "plot-trajectories: gnuplot failed (exit status 1): gnuplot says \"undefined "
                        "variable: oops\"\n"}),
    [](const testing::TestParamInfo<FakeGnuplot>& info) { return std::string(info.param.name); });

TEST_F(Plot, AGnuplotThatCannotStartIsNotCalledMissing) {
    fake_gnuplot("not a program", false);
    write_file(dir / "good.png", "old\n");
    // Only the fake directory is on the PATH. With the others behind it, the search could go on
    // past the file that cannot be executed and find the real gnuplot.
    const Outcome o = plot("-o good.png", "PATH='" + (temporary.path() / "fake").string() + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot start gnuplot: Permission denied"), std::string::npos) << o.err;
    EXPECT_EQ(text("good.png"), "old\n");
}

TEST_F(Plot, AGnuplotThatWarnsOverAWholeChartGivesTheChartAndNoWordOfIt) {
    // A real chart is drawn first, for the fake to hand out: it is whole, so only the warning sets
    // this run apart from a good one.
    ASSERT_EQ(plot("-o real.png").status, 0);
    fake_gnuplot(
        "#!/bin/sh\necho '\"/dev/fd/3\" line 26: warning: Skipping data file with no valid points' >&2\n"
        "cat '" +
        (dir / "real.png").string() + "'\n");
    const Outcome o = plot("-o warned.png", fake_path());
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(is_png(dir / "warned.png"));
    EXPECT_EQ(o.err, "");
}

TEST_F(Plot, AGnuplotThatHangsEndsWithPlotTrajectories) {
    const fs::path pid_file = temporary.path() / "gnuplot.pid";
    // exec puts sleep in the shell's place under the same process number, so the number written is
    // that of the process that hangs.
    fake_gnuplot("#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 1000\n");
    write_file(dir / "good.png", "old\n");
    // Stopped once gnuplot has started, as its pid file shows.
    const std::string plot_binary = PLOT_BINARY;
    // -s asks for a file that is not empty: the shell creates the file a moment before the number
    // is in it.
    const std::string started = "[ -s '" + pid_file.string() + "' ]";
    // Up to 1000 rounds of 0.01 s, about ten seconds, are given for the start. The signal goes to
    // plot-trajectories alone, and wait lets it finish, so gnuplot can end only through it.
    test_support::run_in(dir, fake_path() + " '" + plot_binary +
                                  "' -o good.png & p=$!; for _ in $(seq 1000); do " + started +
                                  " && break; sleep 0.01; done; kill -TERM $p; wait $p");
    const std::string gnuplot = read_file(pid_file);
    ASSERT_FALSE(gnuplot.empty());
    // The line end is cut off because the number becomes part of a path in /proc.
    EXPECT_TRUE(ends_soon(gnuplot.substr(0, gnuplot.find('\n'))));
    EXPECT_EQ(text("good.png"), "old\n");
    EXPECT_FALSE(hidden_files_left());
}

TEST_F(Plot, UnderNohupAHangUpChangesNothing) {
    // The hang-up comes once the chart's new file is there beside it (or
    // the run is over).
    const Outcome o = test_support::run_in(
        dir, "(trap '' HUP; exec '" PLOT_BINARY
             "' -o nohup.png) & p=$!; "
             "until ls -A | grep -q '^\\.nohup' || [ ! -e /proc/$p ]; do sleep 0.001; done; "
             "kill -HUP $p 2> /dev/null; wait $p");
    // The shell ends with wait, so this is the program's own status. An ignored signal stays
    // ignored through exec, which is how nohup works too; a program that set its own handler for
    // the hang-up regardless would stop here.
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(is_png(dir / "nohup.png"));
    EXPECT_EQ(o.err, "");
}

TEST_F(Plot, CoordinatesNearTheDoublesLimitAreLeftOutAndNamed) {
    const fs::path huge = run_trajectory_in("huge", "0.99 0 1 0 1.79e308");
    const Outcome o = test_support::run_in(huge, "'" PLOT_BINARY "' -o huge.png");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(is_png(huge / "huge.png"));
    // This file loses a single point and is still drawn, while the one checked next has no point
    // left and drops out whole. Neither makes the run fail.
    EXPECT_NE(
        o.err.find("plot-trajectories: \"For method without resistance.txt\": 1 point beyond 1e300 left out "
                   "of the chart\n"),
        std::string::npos)
        << o.err;
    EXPECT_NE(
        o.err.find(
            "plot-trajectories: \"For method Verle 2.txt\" has no point within 1e300 to draw; left out\n"),
        std::string::npos)
        << o.err;
}

// DIR names where the files are; --methods draws some of them.
TEST_F(Plot, DirAndMethodsByLawAndByFileDrawThoseTheTitleNamingDir) {
    // Started in "/", the program can find the files only through the directory it is given.
    // "linear" picks two methods by their law and "Verle 1" one by its file.
    const Outcome o =
        test_support::run_in("/", "'" PLOT_BINARY "' --svg -o '" + (temporary.path() / "from.svg").string() +
                                      "' --methods 'linear,Verle 1' '" + dir.string() + "'");
    EXPECT_EQ(o.err, "");
    const std::string svg = read_file(temporary.path() / "from.svg");
    const std::vector<std::string> keys = key_titles(svg);
    std::vector<std::string> methods_shown(keys.size());
    // Each key is cut before its file name: "Verlet, linear resistance: ..." becomes "Verlet,
    // linear resistance".
    std::transform(keys.begin(), keys.end(), methods_shown.begin(),
                   [](const std::string& key) { return key.substr(0, key.find(": ")); });
    // The order is that of the methods, not of the option: the curve asked for as "Verle 1" stands
    // between the two linear ones.
    EXPECT_EQ(methods_shown,
              (std::vector<std::string>{"exact, linear resistance", "Verlet, quadratic resistance",
                                        "Verlet, linear resistance"}));
    // A directory given by the user is named as it was typed, so it is not resolved here.
    EXPECT_NE(svg.find("<title>Flight of a body launched from the ground: the files in " + dir.string() +
                       "</title>"),
              std::string::npos);
}

TEST_F(Plot, MethodsByAWholeFileName) {
    ASSERT_EQ(plot("--svg -o only.svg --methods 'For method without resistance.txt'").status, 0);
    EXPECT_EQ(key_titles(text("only.svg")), std::vector<std::string>{four_keys[0]});
}

TEST_F(Plot, MethodsWithAnUnknownNameIsMisuse) {
    const Outcome o = plot("--methods linear,vacuum -o never.png");
    // One unknown name refuses the whole list, though "linear" is a good one.
    EXPECT_EQ(o.status, 2);
    EXPECT_FALSE(fs::exists(dir / "never.png"));
    EXPECT_NE(o.err.find("no method \"vacuum\" in --methods"), std::string::npos) << o.err;
}

TEST_F(Plot, ADirThatIsNotThereIsSaidOnce) {
    const fs::path nowhere = temporary.path() / "nowhere";
    const Outcome o = plot("-o never.png '" + nowhere.string() + "'");
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(fs::exists(dir / "never.png"));
    // The comparison is with the whole of standard error, so a message for each of the files would
    // fail it.
    EXPECT_EQ(o.err, "plot-trajectories: cannot read the directory \"" + nowhere.string() +
                         "\": No such file or directory\n");
}

TEST_F(Plot, ADwarfingVacuumFlightRunsOffTheChartAndTheTitleSaysSo) {
    const fs::path far = run_trajectory_in("far", "0.001 60 0.2 0.9 30");
    ASSERT_EQ(test_support::run_in(far, "'" PLOT_BINARY "' --svg -o far.svg").status, 0);
    // The same files without the vacuum curve: the rest fit the chart, so the remark must be gone,
    // which shows that it depends on what is drawn.
    ASSERT_EQ(
        test_support::run_in(far, "'" PLOT_BINARY "' --svg -o near.svg --methods linear,quadratic").status,
        0);
    EXPECT_NE(read_file(far / "far.svg")
                  .find("<text>(the curve \"exact without resistance\" runs off the chart)</text>"),
              std::string::npos);
    EXPECT_EQ(read_file(far / "near.svg").find("runs off the chart"), std::string::npos);
}

TEST_F(Plot, TheSvgOfAStepOf1eMinus5StaysSmall) {
    const fs::path fine = run_trajectory_in("fine", "1e-5 45 1 0.1 10");
    ASSERT_EQ(test_support::run_in(fine, "'" PLOT_BINARY "' --svg -o fine.svg").status, 0);
    // So small a step gives a great many points; the limit of 400000 bytes holds only if they are
    // thinned before drawing.
    EXPECT_LT(fs::file_size(fine / "fine.svg"), 400000u);
}

// The chart fills its canvas: less than a quarter of its rows, and of its
// columns, are blank, and it is never a strip.
class CanvasFill : public Plot, public testing::WithParamInterface<const char*> {};

TEST_P(CanvasFill, LessThanAQuarterOfRowsAndColumnsBlank) {
    const fs::path fill = run_trajectory_in("fill", GetParam());
    ASSERT_EQ(test_support::run_in(fill, "'" PLOT_BINARY "' -o fill.png").status, 0);
    // The shares of blank rows and columns are measured by a script on the finished picture, and
    // its standard output carries the result.
    const Outcome shares =
        test_support::run_in(fill, "python3 '" TEST_DATA_DIR "/../blank_share.py' fill.png");
    ASSERT_EQ(shares.status, 0) << shares.err;
    // The starting values are failing ones: if the script prints nothing, the shares stay 1 and
    // the height 0, and the checks below do not pass by accident.
    double rows = 1, columns = 1;
    int width = 0, height = 0;
    // Takes the one character that stands between width and height, so that the height after it
    // can be read as a number.
    char x = 0;
    std::istringstream in(shares.out);
    in >> rows >> columns >> width >> x >> height;
    EXPECT_LT(rows, 0.25) << shares.out;
    EXPECT_LT(columns, 0.25) << shares.out;
    // A flat flight could fill a low, wide canvas and pass both shares; the least height rules
    // that out.
    EXPECT_GE(height, 400) << shares.out;
}

// The jobs differ in their second number, from -30 to 89, and in other values, to give flights of
// different shapes.
INSTANTIATE_TEST_SUITE_P(Jobs, CanvasFill,
                         testing::Values("0.01 45 1 0.1 10", "0.01 10 1 0.1 10", "0.01 89 1 0.1 10",
                                         "0.001 60 0.2 0.9 30", "0.01 45 1 0 10", "0.01 -30 1 0.1 10"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return test_support::case_name(info.index, info.param);
                         });

}  // namespace
