// trajectory-study end to end: the built executable, its output and status.
#include <gtest/gtest.h>

#include "study/integrators.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;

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
        return test_support::run_in(dir, before + " '" STUDY_BINARY "' " + arguments);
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
    EXPECT_EQ(lines[0],
              "step,method,points,max_deviation,range,reference_range,range_error,order,apex_error,"
              "flight_time_error,note,range_rule_error,flight_time_rule_error");
    const char* const method_names[] = {"verlet-quadratic", "verlet-linear", "verlet-quadratic",
                                        "verlet-linear"};
    const char* const steps[] = {"0.1", "0.1", "0.05", "0.05"};
    const char* const points[] = {"10", "13", "22", "27"};
    for (int k = 0; k < 4; ++k) {
        const std::vector<std::string> fields = split(lines[k + 1], ',');
        ASSERT_EQ(fields.size(), 13U) << lines[k + 1];
        EXPECT_EQ(fields[0], steps[k]);
        EXPECT_EQ(fields[1], method_names[k]);
        EXPECT_EQ(fields[2], points[k]);
        // At least ten significant digits in every figure.
        for (int f : {3, 4, 5, 6, 8, 9, 11, 12}) EXPECT_GE(significant_digits(fields[f]), 10U) << fields[f];
        EXPECT_EQ(fields[7].empty(), k < 2) << "the order needs a step before it";
        EXPECT_EQ(fields[10], "");
    }
    EXPECT_EQ(lines.back(), "");
}

TEST_F(Study, EachCsvColumnHoldsItsFigure) {
    // The linear run at step 0.1 worked again in Python's doubles: 13
    // points (the program's file of it has 13 lines), the closed form's
    // landing by bisection at t = 1.3823743846253955, x = 9.12932244367,
    // its apex at ln(1 + (r/m) Vy / g) / (r/m), height 2.3880649563715934;
    // the run's apex is the vertex through its points 6 to 8, 2.0270853161,
    // and it lands between its last two points at t = 1.2654439007.
    const Outcome o = study("--csv --steps 0.1,0.05 45 1 0.1 10");
    const std::vector<std::string> row = split(split(o.out, '\n').at(2), ',');
    ASSERT_EQ(row.size(), 13U);
    const double expected[] = {0.1,
                               0,
                               13,
                               0.7369406344137898,
                               8.357103207624,
                               9.129322443668126,
                               -0.7722192360441262,
                               0,
                               -0.360979640254949,
                               -0.11693048392247118};
    for (int f : {0, 2, 3, 4, 5, 6, 8, 9})
        EXPECT_NEAR(std::stod(row[f]), expected[f], 1e-10) << "column " << f << " of " << o.out;
    EXPECT_EQ(row[1], "verlet-linear");
    // And the order of the next step's row, from the two max deviations.
    const std::vector<std::string> next = split(split(o.out, '\n').at(4), ',');
    EXPECT_NEAR(std::stod(next[7]), std::log(std::stod(row[3]) / std::stod(next[3])) / std::log(2.0), 1e-10);
}

// The table's rows as fields, the lines before the fitted orders.
std::vector<std::vector<std::string>> table_rows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : split(out, '\n')) {
        if (line.empty()) break;
        std::vector<std::string> fields;
        std::istringstream words(line);
        for (std::string word; words >> word;) fields.push_back(word);
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(Study, TheTableAndTheCsvAgreeColumnByColumn) {
    // Two steps and the variants: the first rows have no order, every other
    // column a figure; the columns are in the same order in both, the
    // landing rule's two after the note in the CSV, before it in the table.
    const Outcome table = study("--wide --variants --steps 0.1,0.05 45 1 0.1 10");
    const Outcome csv = study("--csv --variants --steps 0.1,0.05 45 1 0.1 10");
    const std::vector<std::vector<std::string>> rows = table_rows(table.out);
    const std::vector<std::string> lines = split(csv.out, '\n');
    ASSERT_EQ(rows.size(), 21U) << table.out;
    ASSERT_EQ(lines.size(), 22U) << csv.out;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const std::vector<std::string> fields = split(lines[k], ',');
        const std::vector<std::string>& cells = rows[k];
        ASSERT_EQ(cells.size(), k <= 10 ? 11U : 12U) << lines[k];
        std::size_t cell = 0;
        for (const std::size_t f : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12}) {
            if (fields[f].empty()) continue;  // an order the first step has not
            const std::string& shown = cells.at(cell++);
            if (f == 1) {
                EXPECT_EQ(shown, fields[f]) << lines[k];
                continue;
            }
            const double precise = std::stod(fields[f]);
            EXPECT_NEAR(std::stod(shown), precise, std::fabs(precise) * 1e-2)
                << "column " << f << ": " << lines[k];
        }
    }
}

// By default the table fits 80 columns: the methods without "verlet-",
// five figures to three digits, the fitted steps wrapped; its figures are
// the CSV's rounded.
TEST_F(Study, TheTableFitsEightyColumns) {
    for (const char* arguments : {"45 1 0.1 10", "--variants 45 1 0.1 10"}) {
        const Outcome o = study(arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        for (const std::string& line : split(o.out, '\n'))
            EXPECT_LE(line.size(), 80U) << arguments << ": " << line;
    }
    const Outcome table = study("--variants --steps 0.1,0.05 45 1 0.1 10");
    const Outcome csv = study("--csv --variants --steps 0.1,0.05 45 1 0.1 10");
    const std::vector<std::vector<std::string>> rows = table_rows(table.out);
    const std::vector<std::string> lines = split(csv.out, '\n');
    ASSERT_EQ(rows.front(), (std::vector<std::string>{"step", "method", "points", "max", "dev", "order",
                                                      "range", "err", "time", "err", "note"}));
    ASSERT_EQ(rows.size(), 21U) << table.out;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const std::vector<std::string> fields = split(lines[k], ',');
        std::vector<std::string> expected = {fields[0], fields[1].substr(7), fields[2]};
        for (const std::size_t f : {3, 7, 6, 9}) {
            if (fields[f].empty()) continue;
            char cell[40];
            (void)std::snprintf(cell, sizeof cell, "%.3g", std::stod(fields[f]));
            expected.push_back(cell);
        }
        EXPECT_EQ(rows[k], expected) << lines[k];
    }
    EXPECT_NE(table.out.find("  linear-both: 2.01 (steps 0.1, 0.05)\n"), std::string::npos) << table.out;
}

TEST_F(Study, TheVariantsShowWhatMakesTheIntegratorsSecondOrder) {
    const Outcome o = study("--wide --variants 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    const struct {
        const char* method;
        double order;
    } fitted[] = {
        {"verlet-quadratic", 1},       {"verlet-quadratic-start", 1}, {"verlet-quadratic-velocity", 1},
        {"verlet-quadratic-both", 2},  {"verlet-linear", 1},          {"verlet-linear-start", 1},
        {"verlet-linear-velocity", 1}, {"verlet-linear-both", 2},
    };
    for (const auto& f : fitted) {
        const std::size_t at = o.out.find(std::string("\n  ") + f.method + ": ");
        ASSERT_NE(at, std::string::npos) << f.method << " in " << o.out;
        const double order = std::stod(o.out.substr(at + std::strlen(f.method) + 5));
        EXPECT_NEAR(order, f.order, 0.05) << f.method;
    }
    EXPECT_NE(
        o.out.find("verlet-linear-both: 2.01 (steps 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005, "
                   "0.0002, 0.0001)\n"),
        std::string::npos)
        << o.out;
}

TEST_F(Study, RowsWithANoteHaveNoOrderAndStayOutOfTheFit) {
    // Level throw: one point at every step. Steps 1e-5 and 2e-6: the
    // second-order runs' error is rounding.
    const Outcome level = study("--wide --steps 0.1,0.05 0 1 0.1 10");
    EXPECT_EQ(level.status, 0) << level.err;
    const std::vector<std::vector<std::string>> rows = table_rows(level.out);
    ASSERT_EQ(rows.size(), 5U) << level.out;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].size(), 13U) << level.out;  // no order, and the note's two words
        EXPECT_EQ(rows[k].back(), "point") << level.out;
    }
    EXPECT_NE(level.out.find("  verlet-linear: - (fewer than two steps without a note)\n"), std::string::npos)
        << level.out;
    const Outcome fine = study("--csv --variants --steps 1e-4,1e-5,2e-6 45 1 0.1 10");
    EXPECT_NE(fine.out.find("1e-05,verlet-linear-both,138238,"), std::string::npos) << fine.out;
    for (const std::string& line : split(fine.out, '\n')) {
        if (line.find("1e-05,verlet-linear-both,") != 0 && line.find("2e-06,verlet-linear-both,") != 0)
            continue;
        const std::vector<std::string> fields = split(line, ',');
        EXPECT_EQ(fields[7], "") << line;
        // A note naming its columns, quoted for its commas.
        EXPECT_NE(line.find(",\"rounding (max deviation, "), std::string::npos) << line;
    }
    // The row after a noted one has no order either; the program's own
    // integrator, without notes, has its order there.
    const Outcome after = study("--csv --variants --steps 1e-5,1e-3 45 1 0.1 10");
    for (const std::string& line : split(after.out, '\n')) {
        const std::vector<std::string> fields = split(line, ',');
        if (line.find("0.001,verlet-linear-both,") == 0) {
            EXPECT_EQ(fields[7], "") << line;
        }
        if (line.find("0.001,verlet-linear,") == 0) {
            EXPECT_NE(fields[7], "") << line;
        }
    }
    const Outcome fit = study("--wide --variants --steps 1e-3,1e-4,1e-5 45 1 0.1 10");
    EXPECT_NE(fit.out.find("  verlet-linear-both: 2.02 (steps 0.001, 0.0001)\n"), std::string::npos)
        << fit.out;
    // A vertical throw, against a reference that follows the speed's corner
    // at the apex: RK4 shows its order where the step sets its error.
    const Outcome vertical = study("--classic 90 1 0.1 10");
    EXPECT_NE(vertical.out.find("  rk4-quadratic: 4.31 (steps 0.02, 0.01, 0.005)\n"), std::string::npos)
        << vertical.out;
}

// A study's CSV row that starts with `start` (step, method, points, ...),
// as fields; none when there is no such row.
std::vector<std::string> csv_row(const std::string& csv, const std::string& start) {
    const std::size_t at = csv.find("\n" + start);
    if (at == std::string::npos) return {};
    // A field in double quotes (a note of several columns) holds commas.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : csv.substr(at + 1, csv.find('\n', at + 1) - at - 1)) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A row of a study's CSV and the note it must carry.
struct NoteCase {
    const char* name;
    const char* arguments;
    const char* row;  // the start of a CSV row
    const char* note;
};

void expect_notes(const std::vector<NoteCase>& cases,
                  const std::function<Outcome(const std::string&)>& study) {
    for (const NoteCase& c : cases) {
        const Outcome o = study(std::string("--csv ") + c.arguments);
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
        const std::vector<std::string> fields = csv_row(o.out, c.row);
        ASSERT_EQ(fields.size(), 13U) << c.name << ": " << o.out;
        EXPECT_EQ(fields[10], c.note) << c.name;
        // And no row has blank figures without a note.
        for (const std::string& line : split(o.out, '\n')) {
            const std::vector<std::string> cells = split(line, ',');
            if (cells.size() == 13 && cells[3].empty()) {
                EXPECT_NE(cells[10], "") << c.name << ": " << line;
            }
        }
    }
}

// What each row's figures mean, by the cases that showed it: a note for
// the column rounding sets and for no other, runs too coarse or past their
// stability limit noted, the fit over the steps whose local orders agree.
TEST_F(Study, NotesSayWhichFiguresTheStepSets) {
    expect_notes(
        {
            // Without resistance the start makes the path exact to rounding,
            // but the landing is still the step's: only the deviation is noted.
            {"ExactPathStepSetLanding", "--variants --steps 0.1 45 1 0 10", "0.1,verlet-linear-both,15,",
             "rounding (max deviation)"},
            // Without resistance the quadratic law is the parabola too, which
            // its Dormand-Prince reference follows to far below a double's
            // rounding: rounding alone sets the deviation.
            {"ExactPathStepSetLandingQuadratic", "--variants --steps 0.1 45 1 0 10",
             "0.1,verlet-quadratic-start,15,", "rounding (max deviation)"},
            // A vertical throw's horizontal motion is a millionth of the
            // flight's size: Dormand-Prince at step 0.002 meets the
            // reference's own error in its max deviation.
            {"VerticalThrowDeviationSetByTheReference", "--classic --steps 0.002 90 1 0.1 10",
             "0.002,dopri5-quadratic,", "reference; rounding (max deviation)"},
            // Velocity Verlet's range error at 0.0001, a few 1e-14 on a
            // range of 2e-5, is the reference's to say once it follows the
            // speed's corner at the apex; RK4's max deviation and apex at
            // 0.0002 are within the reference's own errors in them.
            {"AlmostVerticalRangeAgainstTheReference", "--classic --steps 0.0001 89.9999 1 0.1 10",
             "0.0001,velocity-verlet-quadratic,", ""},
            {"AlmostVerticalApexSetByTheReference", "--classic --steps 0.0002 89.9999 1 0.1 10",
             "0.0002,rk4-quadratic,", "reference (max deviation, apex); rounding (max deviation, apex)"},
            // A deviation set by the step, an apex by rounding.
            {"ApexSetByRounding", "--variants --steps 5e-4 45 1 0.1 200", "0.0005,verlet-linear-both,42525,",
             "rounding (apex)"},
            // h (r/m) = 1: the one-sided velocity estimate's limit.
            {"PastTheOneSidedLimit", "--variants --steps 0.02,0.01 45 0.01 0.5 10",
             "0.02,verlet-linear-both,43,", "unstable"},
            {"WithinIt", "--variants --steps 0.02,0.01 45 0.01 0.5 10", "0.01,verlet-linear-both,78,", ""},
            // Three points, landing at a hundredth of the flight time, past
            // the limit as well; and a typical run of six points.
            {"ThreePointsLandingTooSoon", "--variants --steps 0.002 45 0.001 0.99 10",
             "0.002,verlet-linear-both,3,", "coarse; unstable"},
            {"SixPoints", "--steps 0.2 45 1 0.1 10", "0.2,verlet-linear,6,", "coarse"},
            // h (r/m) Vo = 1 under the quadratic law.
            {"PastTheLimitQuadratic", "--variants --steps 0.05,0.02 45 1 0.1 200",
             "0.05,verlet-quadratic-both,77,", "unstable"},
            // The quadratic law damps at 2 (r/m) |v|: its limits on h (r/m) Vo
            // are 1 (lagged) and 0.5 (one-sided), each just past and just within.
            {"QuadraticLaggedAtItsLimit", "--variants --steps 0.05,0.049 45 1 0.1 200",
             "0.05,verlet-quadratic,1,", "one point; unstable"},
            {"QuadraticLaggedJustWithin", "--variants --steps 0.05,0.049 45 1 0.1 200",
             "0.049,verlet-quadratic,2,", "two points"},
            {"QuadraticOneSidedAtItsLimit", "--variants --steps 0.025,0.024 45 1 0.1 200",
             "0.025,verlet-quadratic-velocity,144,", "unstable"},
            {"QuadraticOneSidedJustWithin", "--variants --steps 0.025,0.024 45 1 0.1 200",
             "0.024,verlet-quadratic-velocity,151,", ""},
        },
        [this](const std::string& arguments) { return study(arguments); });
    const struct {
        const char* name;
        const char* arguments;
        const char* fit;
    } fits[] = {
        // Only the steps where the variant is stable and its local orders
        // agree: not 2.42 from two runs at h (r/m) = 1 and 0.5.
        {"NoFitFromAnUnstableRun", "--variants --steps 0.02,0.01 45 0.01 0.5 10",
         "  linear-both: - (fewer than two steps without a note)\n"},
        {"TheAsymptoticRangeAlone", "--variants 45 0.001 0.99 10",
         "  linear-both: 2 (steps 0.0005, 0.0002, 0.0001)\n"},
        {"TheWholeListWhereItAgrees", "--variants 45 1 0.1 10",
         "  linear-both: 2.01 (steps 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005,\n"
         "               0.0002, 0.0001)\n"},
        // Steps a tenth apart: the landing's jumps between instants make
        // the local orders scatter.
        {"OrdersThatNeverAgree", "--steps 0.1,0.09,0.08 45 1 0.1 10",
         "  quadratic: - (the local orders do not agree within 0.2)\n"},
    };
    for (const auto& c : fits) {
        const Outcome o = study(c.arguments);
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
        EXPECT_NE(o.out.find(c.fit), std::string::npos) << c.name << ": " << o.out;
    }
}

// The landing rule's share: the reference sampled at the run's own
// instants and landed between its last two points as the run is, on the
// typical job at step 0.001: 85% of the linear-both range error.
TEST_F(Study, TheLandingRulesShareStandsBesideTheRangeError) {
    const Outcome o = study("--csv --variants --steps 0.001 45 1 0.1 10");
    const std::vector<std::string> fields = csv_row(o.out, "0.001,verlet-linear-both,");
    ASSERT_EQ(fields.size(), 13U) << o.out;
    EXPECT_NEAR(std::stod(fields[6]), -1.255e-6, 0.01 * 1.255e-6);
    EXPECT_NEAR(std::stod(fields[11]), -1.068e-6, 0.01 * 1.068e-6);
    // The same for every variant of the law: it is the reference's.
    const std::vector<std::string> plain_fields = csv_row(o.out, "0.001,verlet-linear,");
    ASSERT_EQ(plain_fields.size(), 13U);
    EXPECT_EQ(plain_fields.at(11), fields[11]);
    EXPECT_EQ(plain_fields.at(12), fields[12]);
}

// --work: a row a method and step, its deviation the table's, its
// evaluations those of its row (one a step for Verlet and Euler, two for
// velocity Verlet, four for RK4, counted for Dormand-Prince), and a chart
// of the deviation against them.
TEST_F(Study, WorkAgainstPrecisionIsTheTablesDeviationBesideTheWork) {
    const Outcome work = study("--work --classic --steps 0.1,0.01 -o work.svg 45 1 0.1 10");
    ASSERT_EQ(work.status, 0) << work.err;
    const Outcome table = study("--csv --classic --steps 0.1,0.01 45 1 0.1 10");
    const std::vector<std::string> lines = split(work.out, '\n');
    const std::vector<std::string> table_lines = split(table.out, '\n');
    ASSERT_EQ(lines.at(0), "method,step,evaluations,cpu_seconds,max_deviation,note");
    // Each law: the program's Verlet, then the table's other rows.
    const std::size_t per_step = 2 * integrator_count;
    ASSERT_EQ(lines.size(), 2 + 2 * per_step) << work.out;
    std::map<std::string, long long> evaluations_a_step;
    for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
        const std::vector<std::string> row = split(lines[k], ',');
        const std::vector<std::string> same = split(table_lines.at(k), ',');
        ASSERT_EQ(row.size(), 6U) << lines[k];
        EXPECT_EQ(row[0], same.at(1));
        EXPECT_EQ(row[1], same.at(0));
        EXPECT_EQ(std::stod(row[4]), std::stod(same.at(3))) << lines[k];
        // A fixed-step method evaluates the law as many times at every
        // step, whichever step: a whole number of times its points, the
        // same at 0.1 and 0.01; Dormand-Prince as its steps need.
        const long long points = std::stoll(same.at(2));
        const long long evaluations = std::stoll(row[2]);
        const std::string& method = row[0];
        if (method.rfind("dopri5-", 0) == 0) {
            EXPECT_GT(evaluations, 6) << lines[k];
        } else {
            EXPECT_EQ(evaluations % points, 0) << lines[k];
            const auto [at, fresh] = evaluations_a_step.insert({method, evaluations / points});
            EXPECT_EQ(at->second, evaluations / points) << lines[k];
            (void)fresh;
        }
        EXPECT_GT(std::stod(row[3]), 0) << lines[k];
    }
    if (test_support::shell_status("command -v gnuplot > /dev/null 2>&1") != 0) return;
    const std::string svg = read_file(dir / "work.svg");
    for (const char* words : {"Work against precision", "accelerations evaluated", "classical Runge-Kutta 4"})
        EXPECT_NE(svg.find(words), std::string::npos) << words;
}

// Without resistance, every row of the higher-order methods is noted
// (rounding): the work chart draws them hollow, with their keys, rather
// than leaving only the first-order methods on it.
TEST_F(Study, TheWorkChartDrawsNotedRowsHollowAndLeavesNoMethodOut) {
    if (test_support::shell_status("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
    const Outcome work = study("--work --classic --steps 0.1,0.05,0.02 -o work.svg 45 1 0 10");
    ASSERT_EQ(work.status, 0) << work.err;
    ASSERT_NE(work.out.find("dopri5-quadratic,0.02,"), std::string::npos) << work.out;
    const std::string svg = read_file(dir / "work.svg");
    for (const char* words :
         {"Dormand-Prince 5(4), adaptive", "classical Runge-Kutta 4", "a row with a note"})
        EXPECT_NE(svg.find(words), std::string::npos) << words;
}

// --along: a row an instant, a column a method. The level throw at step
// 0.5 (angle 0, weight 1, resistance 0.5, speed 2) lands in one point:
// linear Verlet's (0.75, -2.5) against the closed form at t = 0.5,
// x = 4 (1 - e^-0.25), y = -10 + 40 (1 - e^-0.25), worked in Python:
// 1.3546917546462092 away.
TEST_F(Study, AlongTheFlightEachInstantsErrorIsARow) {
    const Outcome level = study("--along 0.5 0 1 0.5 2");
    EXPECT_EQ(level.status, 0) << level.err;
    const std::vector<std::string> lines = split(level.out, '\n');
    ASSERT_EQ(lines.size(), 3U) << level.out;
    EXPECT_EQ(lines[0], "t,verlet-quadratic,verlet-linear");
    const std::vector<std::string> row = split(lines[1], ',');
    EXPECT_EQ(row.at(0), "0.5");
    EXPECT_NEAR(std::stod(row.at(2)), 1.3546917546462092, 1e-10);
    // On the typical job each column's largest is the study's max
    // deviation at that step, and a run's column ends with its run.
    const Outcome along = study("--along 0.01 --variants 45 1 0.1 10");
    const Outcome table = study("--csv --variants --steps 0.01 45 1 0.1 10");
    const std::vector<std::string> table_lines = split(table.out, '\n');
    const std::vector<std::string> along_lines = split(along.out, '\n');
    const std::vector<std::string> columns = split(along_lines.at(0), ',');
    ASSERT_EQ(columns.size(), 11U);
    for (std::size_t m = 1; m < columns.size(); ++m) {
        double largest = 0;
        std::size_t rows = 0;
        for (std::size_t k = 1; k + 1 < along_lines.size(); ++k) {
            const std::vector<std::string> cells = split(along_lines[k], ',');
            if (m >= cells.size() || cells[m].empty()) continue;
            largest = std::fmax(largest, std::stod(cells[m]));
            ++rows;
        }
        const std::vector<std::string> study_row = split(table_lines.at(m), ',');
        EXPECT_EQ(study_row.at(1), columns[m]);
        EXPECT_NEAR(largest, std::stod(study_row.at(3)), 1e-9 * largest) << columns[m];
        EXPECT_EQ(std::to_string(rows), study_row.at(2)) << columns[m];
    }
}

// --richardson: for h, h/2, h/4 of the list, each quantity's observed
// order and extrapolated value, worked again here from the CSV's ranges
// less the landing rule's share (its column range_rule_error).
TEST_F(Study, RichardsonsEstimatesNeedNoReference) {
    const Outcome o = study("--richardson 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    for (const std::string& line : split(o.out, '\n')) EXPECT_LE(line.size(), 80U) << line;
    const Outcome csv = study("--csv --steps 0.004,0.002,0.001 45 1 0.1 10");
    double range[3];
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::string> row = split(split(csv.out, '\n').at(2 + 2 * k), ',');
        range[k] = std::stod(row.at(4)) - std::stod(row.at(11));
    }
    const double p = std::log2((range[0] - range[1]) / (range[1] - range[2]));
    const double extrapolated = range[2] + (range[2] - range[1]) / (std::exp2(p) - 1);
    char expected[200];
    (void)std::snprintf(expected, sizeof expected, "  linear    range       %5.3g %12.10g  9.129322444", p,
                        extrapolated);
    EXPECT_NE(o.out.find(expected), std::string::npos) << expected << " in " << o.out;
    const struct {
        const char* arguments;
        const char* message;
    } misuse[] = {
        {"--richardson --steps 0.1,0.05 45 1 0.1 10",
         "--richardson needs three steps h, h/2 and h/4 in the list, such as 0.004,0.002,0.001"},
        {"--richardson --csv 45 1 0.1 10", "--richardson writes a table: it takes no --csv"},
        {"--along 0.1 --steps 0.1 45 1 0.1 10",
         "--along draws one step: it takes no --steps, --richardson or --wide"},
        {"--along 0.1,0.2 45 1 0.1 10", "--along takes one step, not \"0.1,0.2\""},
        {"--work --csv 45 1 0.1 10",
         "--work writes its own CSV: it takes no --along, --richardson, --wide or --csv"},
    };
    for (const auto& c : misuse) {
        const Outcome bad = study(c.arguments);
        EXPECT_EQ(bad.status, 2) << c.arguments;
        EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), std::string("trajectory-study: ") + c.message)
            << c.arguments;
    }
}

bool have_gnuplot() { return test_support::shell_status("command -v gnuplot > /dev/null 2>&1") == 0; }

// A row without figures always says why: a law with no finite solution
// past some instant (the speed runs away under a negative resistance), a
// run that leaves the range of a double. Neither is rounding.
TEST_F(Study, BlankRowsCarryANoteSayingWhy) {
    expect_notes(
        {
            {"RunsAwayBeforeTheRunEnds", "--steps 0.5,0.01 45 1 -0.1 10", "0.5,verlet-quadratic,7,,",
             "no reference past t=1.27; coarse"},
            {"RunsAwayAndOverflows", "--steps 0.5,0.01 45 1 -0.1 10", "0.01,verlet-quadratic,147,,",
             "overflow; no reference past t=1.27"},
            {"FasterRunaway", "--steps 0.5,0.01,0.001 45 1 -0.5 10", "0.001,verlet-quadratic,231,,",
             "overflow; no reference past t=0.21"},
            {"TheLinearLawStillHasItsFigures", "--steps 0.5,0.01,0.001 45 1 -0.5 10",
             "0.001,verlet-linear,1635,0.0021", ""},
            {"StrongerRunaway", "--steps 1e-3 45 1 -50 10", "0.001,verlet-quadratic,14,,",
             "overflow; no reference past t=0.002"},
            {"TheLinearLawOverflows", "--steps 1e-3 45 1 -50 10", "0.001,verlet-linear,14848,inf,",
             "overflow"},
        },
        [this](const std::string& arguments) { return study(arguments); });
    const Outcome table = study("--steps 0.5,0.01 45 1 -0.1 10");
    EXPECT_NE(table.out.find("  quadratic: - (fewer than two steps without a note)\n"), std::string::npos)
        << table.out;
    if (!have_gnuplot()) return;
    // The chart leaves out what it cannot draw, and says so in its own
    // words: gnuplot's never reach the user.
    const Outcome chart = study("-o chart.png --steps 0.5,0.01 45 1 -0.1 10");
    EXPECT_EQ(chart.status, 0) << chart.err;
    EXPECT_EQ(chart.err,
              "trajectory-study: the chart leaves out 2 deviations that are not a finite number above 0\n");
}

TEST_F(Study, TheTableEndsWithTheFittedOrders) {
    const Outcome o = study("--wide 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find("step       method"), 0U) << o.out;
    EXPECT_NE(o.out.find("order fitted over the rows without a note"), std::string::npos);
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
        {"--steps 1e-400 45 1 0.1 10", "the step \"1e-400\" is too small for a double: it rounds to 0"},
        {"--steps 0.1,,0.2 45 1 0.1 10", "the list of steps \"0.1,,0.2\" has an empty place"},
        {"--steps 0.1,0.01, 45 1 0.1 10", "the list of steps \"0.1,0.01,\" has an empty place"},
        {"--steps 0.1,0.1 45 1 0.1 10", "the step \"0.1\" is listed twice"},
        {"--steps 0.1,1e-1 45 1 0.1 10", "the step \"1e-1\" is listed twice"},
        {"45 0 0.1 10", "WEIGHT must not be 0"},
        // The program's rules, as its dialogue and the explorer keep them.
        {"--steps 0.1,2 45 1 0.1 10", "the step \"2\" must be less than 1"},
        {"--along 1 45 1 0.1 10", "the step \"1\" must be less than 1"},
        {"45 1 1.5 10", "RESISTANCE must be less than 1"},
        {"45 1 1 10", "RESISTANCE must be less than 1"},
        {"--output= 45 1 0.1 10", "the chart's file name is empty"},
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
    if (test_support::shell_status("command -v gnuplot > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed";
    const Outcome o = study("--steps 0.1,0.01,0.001 --plot 'chart one.svg' 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string svg = read_file(dir / "chart one.svg");
    // A panel a law, each curve with its fitted order.
    for (const char* words :
         {">quadratic resistance</tspan></text>", ">linear resistance</tspan></text>",
          "the program's integrator, fitted order", "slope 1 (first order)", "slope 2 (second order)",
          "time step (s)", "largest distance from the reference (m)"}) {
        EXPECT_NE(svg.find(words), std::string::npos) << words << " in " << svg.substr(0, 3000);
    }
    // Nothing else is left beside the chart.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::create_directory(dir / "taken");
    EXPECT_EQ(study("--steps 0.1 --plot taken 45 1 0.1 10").status, 1);
}

// The chart is a result file like the program's: never half-written under
// its name, links followed, devices written through, read-only refused.

bool is_png(const std::string& bytes) { return bytes.rfind("\x89PNG", 0) == 0; }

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

TEST_F(Study, AReadOnlyChartIsKeptAndTheNewOneKeptAside) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    // Root may write anything: as root this runs as nobody.
    std::string as_user;
    if (geteuid() == 0) {
        if (test_support::shell_status(
                "setpriv --reuid=nobody --regid=nogroup --clear-groups true 2> /dev/null") != 0)
            GTEST_SKIP() << "cannot run as nobody (setpriv)";
        as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    }
    fs::create_directory(dir / "tmp");
    ASSERT_EQ(chmod((dir / "tmp").c_str(), 01777), 0);
    test_support::write_file(dir / "kept.png", "old\n");
    ASSERT_EQ(chmod((dir / "kept.png").c_str(), 0444), 0);
    const Outcome o = study("--steps 0.1 --plot kept.png 45 1 0.1 10",
                            "TMPDIR='" + (dir / "tmp").string() + "' " + as_user);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out.rfind("step ", 0), 0U) << "the figures are written all the same";
    const std::vector<std::string> made = sorted_names(dir / "tmp");
    ASSERT_EQ(made.size(), 1U) << o.err;
    const fs::path kept = dir / "tmp" / made[0] / "kept.png";
    EXPECT_EQ(
        o.err,
        "trajectory-study: cannot replace \"kept.png\": the file may not be written (Permission denied); "
        "the new file is kept as \"" +
            kept.string() + "\", the old one unchanged\n");
    EXPECT_TRUE(is_png(read_file(kept)));
    EXPECT_EQ(read_file(dir / "kept.png"), "old\n");
}

// A chart sent to standard output that is a file follows the table in
// it; neither is written over the other.
TEST_F(Study, AChartOnStandardOutputInAFileFollowsTheTable) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    const Outcome o = study("--csv --steps 0.1,0.01 --plot /dev/stdout 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::size_t chart = o.out.find("\x89PNG");
    ASSERT_NE(chart, std::string::npos);
    EXPECT_EQ(o.out.rfind("step,method,", 0), 0U);
    const Outcome table = study("--csv --steps 0.1,0.01 45 1 0.1 10");
    EXPECT_EQ(o.out.substr(0, chart), table.out);
    EXPECT_TRUE(is_png(o.out.substr(chart)));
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

// Runs the study with its standard output a pipe whose reader has gone
// before it starts (so every write to it fails); its standard error and
// status.
Outcome study_without_a_reader(const fs::path& dir, const std::string& arguments) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    close(out[0]);
    const fs::path err = dir / "stderr.txt";
    test_support::ChildSetup setup;
    setup.argv = {"/bin/sh", "-c", "exec '" STUDY_BINARY "' " + arguments};
    setup.dir = dir;
    setup.stdout_fd = out[1];
    setup.stderr_file = err;
    const pid_t pid = test_support::start_child(setup).pid;
    close(out[1]);
    EXPECT_GT(pid, 0);
    Outcome o{test_support::exit_status(test_support::wait_for_child(pid)), "", read_file(err)};
    fs::remove(err);
    return o;
}

// A reader of standard output that leaves early (here at once) costs the figures
// it did not read, never the chart.
TEST_F(Study, AReaderThatLeavesEarlyStillGetsTheChart) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    const struct {
        const char* name;
        const char* arguments;
    } cases[] = {
        {"convergence", "--steps 0.1,0.01,0.001,0.0001 --plot chart.png 45 1 0.1 10"},
        {"along", "--along 0.001 --plot chart.png 45 1 0.1 10"},
        {"work", "--work --steps 0.1,0.01 --plot chart.png 45 1 0.1 10"},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "chart.png");
        const Outcome o = study_without_a_reader(dir, c.arguments);
        EXPECT_EQ(o.status, 1) << c.name << ": the figures were not all taken";
        EXPECT_TRUE(is_png(read_file(dir / "chart.png"))) << c.name << ": " << o.err;
        EXPECT_EQ(o.err,
                  "trajectory-study: standard output was closed early; the chart is drawn all the same\n")
            << c.name;
    }
}

TEST_F(Study, AFullDiskKeepsTheOldChartAndTheNewOneAside) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    fs::create_directory(dir / "small");
    fs::create_directory(dir / "tmp");
    if (geteuid() != 0 || mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
    test_support::write_file(dir / "small" / "chart.png", "old\n");
    const Outcome o = study("--steps 0.1,0.01 --plot small/chart.png 45 1 0.1 10", "TMPDIR=\"$PWD/tmp\"");
    const std::string kept = read_file(dir / "small" / "chart.png");
    const std::vector<std::string> left = sorted_names(dir / "small");
    (void)umount((dir / "small").c_str());
    EXPECT_EQ(o.status, 1);
    const std::vector<std::string> made = sorted_names(dir / "tmp");
    ASSERT_EQ(made.size(), 1U) << o.err;
    const fs::path aside = dir / "tmp" / made[0] / "chart.png";
    EXPECT_NE(
        o.err.find(
            "trajectory-study: cannot replace \"small/chart.png\": its file system is full (No space left on "
            "device); the new "
            "file is kept as \"" +
            aside.string() + "\", the old one unchanged\n"),
        std::string::npos)
        << o.err;
    EXPECT_TRUE(is_png(read_file(aside)));
    EXPECT_EQ(kept, "old\n");
    EXPECT_EQ(left, std::vector<std::string>{"chart.png"});
}

TEST_F(Study, AnInterruptLeavesTheOldChartAndNoHiddenFile) {
    test_support::write_file(dir / "chart.png", "old\n");
    // Seconds of work: the chart's temporary file exists meanwhile.
    test_support::ChildSetup setup;
    setup.argv = {STUDY_BINARY, "--steps", "1e-7", "--plot", "chart.png", "45", "1", "0.1", "10"};
    setup.dir = dir;
    setup.stdout_file = "/dev/null";
    setup.stderr_file = dir / "stderr";
    const pid_t pid = test_support::start_child(setup).pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(test_support::wait_until([&] { return sorted_names(dir).size() >= 3; }));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const int status = test_support::wait_for_child(pid);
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
    EXPECT_NE(test_support::shell_status(command), -1) << "ended by a signal";
    const std::string png = read_file(dir / "closed.png");
    EXPECT_TRUE(is_png(png));
    EXPECT_EQ(png.find("verlet-quadratic"), std::string::npos);
}

TEST_F(Study, OnATerminalAStepLongerThanHalfASecondIsShownAndErased) {
    if (test_support::shell_status("script --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "script is not installed";
    // script(1) gives the study a terminal; its figures go to a file. The
    // first step takes milliseconds, the second several seconds.
    const std::string command = "cd '" + dir.string() +
                                "' && script -qc \"'" STUDY_BINARY
                                "' --csv --steps 0.1,1e-7 45 1 0.1 10 > figures\" /dev/null > shown";
    ASSERT_EQ(test_support::shell_status(command), 0);
    const std::string shown = read_file(dir / "shown");
    // Whichever method reports first.
    EXPECT_EQ(shown.rfind("\r\x1b[Kstep 2 of 2 (1e-07): verlet-", 0), 0U) << shown;
    EXPECT_NE(shown.find(" M points"), std::string::npos) << shown;  // counted as the program counts
    EXPECT_EQ(shown.find("step 1 of 2"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << shown;
    // The figures are as ever: the header and two rows a step.
    const std::string figures = read_file(dir / "figures");
    EXPECT_EQ(split(figures, '\n').size(), 6U) << figures;
    EXPECT_EQ(figures.find('\x1b'), std::string::npos) << figures;
}

TEST_F(Study, EachStepsRowsAreWrittenWhenTheStepIsDone) {
    // The second step, 1e-7, takes many seconds: the first step's rows are
    // there long before.
    test_support::ChildSetup setup;
    setup.argv = {STUDY_BINARY, "--csv", "--steps", "0.1,1e-7", "45", "1", "0.1", "10"};
    setup.pipe_stdout = true;
    const test_support::Child study = test_support::start_child(setup);
    const pid_t child = study.pid;
    ASSERT_GT(child, 0);
    std::string text;
    char block[4096];
    while (std::count(text.begin(), text.end(), '\n') < 3) {
        const ssize_t n = read(study.out, block, sizeof block);
        if (n <= 0) break;
        text.append(block, static_cast<std::size_t>(n));
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the study had ended: " << text;
    kill(child, SIGKILL);
    (void)test_support::wait_for_child(child);
    close(study.out);
    EXPECT_NE(text.find("\n0.1,verlet-quadratic,10,"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0.1,verlet-linear,13,"), std::string::npos) << text;
}

TEST_F(Study, TheChartLeavesOutWhatALogScaleCannotShow) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    // A weight near nothing: resistance over weight is beyond a double,
    // every deviation infinite or none; gnuplot is not asked to draw nothing.
    const Outcome none = study("--steps 0.1,0.01 --plot x.png 45 1e-320 0.9 10");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "trajectory-study: no deviation to draw: none is a finite number above 0\n");
    EXPECT_EQ(sorted_names(dir), std::vector<std::string>{});
    // A quadratic law that runs away (a negative resistance) has no
    // deviation at either step: left out, and said so; the axis is the
    // linear law's.
    const Outcome some = study("--steps 0.1,0.01 --plot y.svg 45 1 -0.9 10");
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_EQ(some.err,
              "trajectory-study: the chart leaves out 2 deviations that are not a finite number above 0\n");
    EXPECT_NE(read_file(dir / "y.svg").find(">linear resistance</tspan></text>"), std::string::npos);
}

TEST_F(Study, TheChartIsOnWhiteAndNamesTheFlight) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    const Outcome o = study("--variants --steps 0.1,0.01,0.001 --plot c.svg 45 1 0.1 10");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string svg = read_file(dir / "c.svg");
    EXPECT_NE(svg.find("fill=\"#ffffff\""), std::string::npos);
    EXPECT_NE(svg.find("angle 45 degrees, weight 1, resistance 0.1, speed 10"), std::string::npos);
    for (const char* label : {"<text>start, fitted order ", "<text>velocity, fitted order ",
                              "<text>both, fitted order ", "<text>both, summed, fitted order "})
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    // The chart's document title names it too.
    EXPECT_NE(svg.find("<title>Error of the Verlet integrators, each against its own law: angle 45 degrees"),
              std::string::npos);
    // Without the variants the deviations lie between 1e-3 and 2: the
    // slope-2 guide, 1e-6 of the chart's height at step 0.001, does not
    // stretch the axis down to it.
    const Outcome two = study("--steps 0.1,0.01,0.001 --plot d.svg 45 1 0.1 10");
    EXPECT_EQ(two.status, 0) << two.err;
    const std::string chart = read_file(dir / "d.svg");
    EXPECT_NE(chart.find(">1e-02<"), std::string::npos);
    EXPECT_EQ(chart.find(">1e-05<"), std::string::npos);
}

TEST_F(Study, MethodsThatGetNoThreadRunOneAfterAnother) {
#ifdef TRAJECTORY_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory needs far more address space than the limit";
#endif
    // Eight threads' stacks do not fit in 40 MB of address space.
    const Outcome alone = study("--variants --steps 0.1,0.01 45 1 0.1 10", "ulimit -v 40000;");
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, study("--variants --steps 0.1,0.01 45 1 0.1 10").out);
}

TEST_F(Study, AStepLongerThanTheFlightEndsAtOnce) {
    // A step of 0.9 on a flight of 0.14 s: one point, and the reference
    // no further than it.
    const Outcome o = study("--csv --steps 0.9 45 1 0.1 1");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("0.9,verlet-quadratic,1,"), std::string::npos) << o.out;
}

// Four different signals at once, while the methods run in threads of
// their own: the clean-up runs once, in one thread, and its note is
// written once.
TEST_F(Study, FourSignalsAtOnceCleanUpOnceWithOneNote) {
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    const fs::path run = dir / "run";
    fs::create_directory(run);
    const std::string command =
        "cd '" + run.string() +
        "' && { '" STUDY_BINARY
        "' --variants --steps 1e-7 --plot chart.png 45 1 0.1 10 "
        "> /dev/null 2> ../stderr & P=$!; "
        "for i in $(seq 1000); do [ -n \"$(ls -A | grep '^\\.chart')\" ] && break; sleep 0.01; done; "
        // The methods' threads are running: the main one and two more.
        "for i in $(seq 1000); do [ $(ls /proc/$P/task 2> /dev/null | wc -l) -ge 3 ] && break; sleep 0.01; "
        "done; "
        "kill -TERM $P; kill -HUP $P; kill -USR1 $P; kill -USR2 $P; wait $P; echo $? > ../status; "
        "}";
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(test_support::shell_status(command), 0);
        EXPECT_EQ(read_file(dir / "stderr"), "\ntrajectory-study: interrupted; the chart is as it was\n")
            << "round " << round;
        EXPECT_NE(read_file(dir / "status"), "0\n");
        EXPECT_EQ(sorted_names(run), std::vector<std::string>{}) << "round " << round;
    }
}

}  // namespace
