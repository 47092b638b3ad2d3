// The command-line parser itself: every shape of word a command line can
// hold, what it is read as, and the misuse message of each wrong one.
#include "cli/gnu_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A tool with a flag (--svg, -s), an option with a value (--output, -o)
// and one with a long name only (--title).
// Their ids are not their places in the table: the parser hands back ids.
enum { title_id = 7, svg_id = 3, output_id = 5, tilt_id = 9 };
const CommandLine tool{"tool",
                       "Usage: tool\n",
                       {{svg_id, "svg", 's', false},
                        {output_id, "output", 'o', true},
                        {title_id, "title", 0, true},
                        {tilt_id, "tilt", 0, false}}};

const Option& option_of(int id) {
    const auto found =
        std::find_if(tool.options.begin(), tool.options.end(), [id](const Option& o) { return o.id == id; });
    if (found == tool.options.end()) throw std::logic_error("no such option");
    return *found;
}

// What the parser saw, one word an event: "svg", "output=VALUE",
// "operand:TEXT".
std::string parsed(std::vector<std::string> words) {
    words.insert(words.begin(), "tool");
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());  // cppcheck-suppress useStlAlgorithm
    argv.push_back(nullptr);
    std::string seen;
    parse_command_line(
        tool, static_cast<int>(words.size()), argv.data(),
        [&seen](int id, const std::string& value) {
            seen += std::string(seen.empty() ? "" : " ") + option_of(id).long_name;
            if (option_of(id).takes_value) seen += "=" + value;
        },
        [&seen](const std::string& operand) {
            seen += std::string(seen.empty() ? "" : " ") + "operand:" + operand;
        });
    return seen;
}

struct Reading {
    const char* name;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    std::vector<std::string> words;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* seen;
};

const Reading readings[] = {
    {"NegativeNumbers", {"-0.5", "-.5", "-1e3", "-5"}, "operand:-0.5 operand:-.5 operand:-1e3 operand:-5"},
    {"DashAloneAndEmpty", {"-", ""}, "operand:- operand:"},
    {"ShortValueAttached", {"-ochart.png"}, "output=chart.png"},
    {"ShortValueApart", {"-o", "chart.png"}, "output=chart.png"},
    {"ShortValueThatLooksLikeAnOption", {"-o", "-s"}, "output=-s"},
    {"Bundle", {"-so", "x.svg"}, "svg output=x.svg"},
    {"BundleWithValueAttached", {"-sox.svg"}, "svg output=x.svg"},
    {"LongValueAfterEquals", {"--output=a=b"}, "output=a=b"},
    {"LongValueApart", {"--output", "a"}, "output=a"},
    {"LongEmptyValue", {"--title="}, "title="},
    {"DoubleDashEndsTheOptions", {"--", "-s", "--output"}, "operand:-s operand:--output"},
    {"OperandsAndOptionsMixed", {"45", "-s", "1"}, "operand:45 svg operand:1"},
    {"UnambiguousPrefix", {"--out=z.png", "--sv", "--tit", "t"}, "output=z.png svg title=t"},
};

void PrintTo(const Reading& r, std::ostream* out) { *out << r.name; }

class ParserReading : public testing::TestWithParam<Reading> {};

TEST_P(ParserReading, ReadsTheWordsAsGnuToolsDo) { EXPECT_EQ(parsed(GetParam().words), GetParam().seen); }

INSTANTIATE_TEST_SUITE_P(Words, ParserReading, testing::ValuesIn(readings),
                         [](const testing::TestParamInfo<Reading>& info) {
                             return std::string(info.param.name);
                         });

struct Misuse {
    const char* name;
    std::vector<std::string> words;
    const char* message;
};

const Misuse misuses[] = {
    {"UnknownLong", {"--bogus"}, "unrecognized option '--bogus'"},
    {"UnknownShort", {"-x"}, "invalid option -- 'x'"},
    {"UnknownInABundle", {"-sx"}, "invalid option -- 'x'"},
    {"FlagWithAValue", {"--svg=yes"}, "option '--svg' doesn't allow an argument"},
    {"LongWithoutItsValue", {"--output"}, "option '--output' requires an argument"},
    {"ShortWithoutItsValue", {"-o"}, "option requires an argument -- 'o'"},
    {"HelpWithAValue", {"--help=x"}, "option '--help' doesn't allow an argument"},
    {"DashThatIsNoNumber", {"-e5"}, "invalid option -- 'e'"},
    {"AmbiguousPrefix", {"--ti"}, "option '--ti' is ambiguous; possibilities: '--title' '--tilt'"},
    {"PrefixOfAFlagWithAValue", {"--sv=1"}, "option '--svg' doesn't allow an argument"},
};

void PrintTo(const Misuse& m, std::ostream* out) { *out << m.name; }

class ParserMisuse : public testing::TestWithParam<Misuse> {};

TEST_P(ParserMisuse, SaysWhatIsWrongAndEndsWithStatusTwo) {
    const Misuse& m = GetParam();
    EXPECT_EXIT(parsed(m.words), testing::ExitedWithCode(2),
                std::string("^tool: ") + m.message + "\nTry 'tool --help' for more information.\n$");
}

INSTANTIATE_TEST_SUITE_P(Words, ParserMisuse, testing::ValuesIn(misuses),
                         [](const testing::TestParamInfo<Misuse>& info) {
                             return std::string(info.param.name);
                         });

// --help and --version by any beginning of their names, and -h in a
// bundle, as getopt_long reads them: the help, status 0.
TEST(ParserHelp, ByPrefixAndInABundle) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--he"}, {"-h"}, {"-sh"}, {"-hx"}, {"--help"}}) {
        EXPECT_EXIT(parsed(words), testing::ExitedWithCode(0), "") << words[0];
    }
    EXPECT_EXIT(parsed({"--vers"}), testing::ExitedWithCode(0), "");
}

}  // namespace
