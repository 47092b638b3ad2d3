#include "formats/number_reader.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "text/quoted_text.h"

#include <cmath>
#include <iterator>
#include <sstream>

namespace {

struct ReaderCase {
    const char* input;
    ReadOutcome outcome;
    double value;      // when a number was read
    const char* text;  // what the reader took
    const char* rest;  // what stays in the stream
};

std::string rest_of(std::istream& in) {
    in.clear();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr auto N = ReadOutcome::number;
constexpr auto F = ReadOutcome::not_a_number;
constexpr auto L = ReadOutcome::too_large;
constexpr auto E = ReadOutcome::end_of_input;

const ReaderCase reader_cases[] = {
    // Valid forms; reading stops at what cannot continue the number.
    {"42", N, 42, "42", ""},
    {" \t\n\r 0.1\n", N, 0.1, "0.1", "\n"},
    {"+7 8", N, 7, "+7", " 8"},
    {"-2.5e3", N, -2500, "-2.5e3", ""},
    {".5", N, 0.5, ".5", ""},
    {"5.", N, 5, "5.", ""},
    {"-.25", N, -0.25, "-.25", ""},
    {"1E+2x", N, 100, "1E+2", "x"},
    {"25e-1", N, 2.5, "25e-1", ""},
    {"000120", N, 120, "000120", ""},
    {"1.5.3", N, 1.5, "1.5", ".3"},
    {"12abc", N, 12, "12", "abc"},
    {"1,5", N, 1, "1", ",5"},
    {"0x1p3", N, 0, "0", "x1p3"},
    {"1e-999", N, 0, "1e-999", ""},
    {"1.7976931348623157e308", N, 1.7976931348623157e308, "1.7976931348623157e308", ""},
    // Text that forms no number: the attempt and the rest of its word go.
    {"abc def", F, 0, "abc", " def"},
    {"-", F, 0, "-", ""},
    {"+ 5", F, 0, "+", " 5"},
    {". 5", F, 0, ".", " 5"},
    {"-.e5\n1", F, 0, "-.e5", "\n1"},
    {"e5", F, 0, "e5", ""},
    {"1e", F, 0, "1e", ""},
    {"1e+ 2", F, 0, "1e+", " 2"},
    {"1ex 2", F, 0, "1ex", " 2"},
    {"inf", F, 0, "inf", ""},
    {"nan", F, 0, "nan", ""},
    {",5", F, 0, ",5", ""},
    // Beyond the largest double.
    {"1e999 2", L, 0, "1e999", " 2"},
    {"-1.8e308", L, 0, "-1.8e308", ""},
    {"1e400x", L, 0, "1e400x", ""},
    // Nothing but white space before the end.
    {"", E, 0, "", ""},
    {"  \n\t", E, 0, "", ""},
};

// A failure names the input: where GetParam() = "+7 8".
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << quoted(c.input); }

class ReaderTable : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, ReadsExactlyTheGrammar) {
    const ReaderCase& c = GetParam();
    std::istringstream in(c.input);
    const ReadResult r = read_number(in);
    EXPECT_EQ(r.outcome, c.outcome);
    if (c.outcome == N) {
        EXPECT_EQ(r.value, c.value);
    }
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(rest_of(in), c.rest);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReaderTable, testing::ValuesIn(reader_cases),
                         [](const testing::TestParamInfo<ReaderCase>& info) {
                             return test_support::case_name(info.index, info.param.input);
                         });

TEST(NumberReader, ANegativeZeroKeepsItsSign) {
    std::istringstream in("-0");
    EXPECT_TRUE(std::signbit(read_number(in).value));
}

TEST(NumberReader, LongNumbersRoundCorrectlyWithoutBeingKept) {
    // 1 + 2^-53 is halfway between 1 and the next double: a tie goes to
    // even (1), and any nonzero digit after it, however far, goes up.
    const std::string tie = "1.00000000000000011102230246251565404236316680908203125";
    const std::string zeros(5000, '0');
    const struct {
        std::string input;
        double value;
    } cases[] = {
        {tie, 1.0},
        {tie + zeros, 1.0},
        {tie + zeros + "1", 1.0 + 0x1p-52},
        {zeros + "2.5", 2.5},
        {"0." + zeros + "25e5001", 2.5},
        {"1" + zeros + "e-5000", 1.0},
        {"1e-99999999999999999999", 0.0},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        const ReadResult r = read_number(in);
        EXPECT_EQ(r.outcome, ReadOutcome::number) << c.input.substr(0, 60);
        EXPECT_EQ(r.value, c.value) << c.input.substr(0, 60);
        EXPECT_EQ(r.length, c.input.size());
        EXPECT_EQ(r.text, c.input.substr(0, kept_text_length));
    }
    std::istringstream huge("1" + zeros + " 2");
    EXPECT_EQ(read_number(huge).outcome, ReadOutcome::too_large);
    std::istringstream huge_exponent("1e99999999999999999999 2");
    EXPECT_EQ(read_number(huge_exponent).outcome, ReadOutcome::too_large);
}

// 5^n in decimal digits, most significant first.
std::string power_of_five(int n) {
    std::string digits = "1";  // least significant first while multiplying
    for (int k = 0; k < n; ++k) {
        int carry = 0;
        for (char& d : digits) {
            const int v = (d - '0') * 5 + carry;
            d = static_cast<char>('0' + v % 10);
            carry = v / 10;
        }
        for (; carry > 0; carry /= 10) digits.push_back(static_cast<char>('0' + carry % 10));
    }
    return std::string(digits.rbegin(), digits.rend());
}

TEST(NumberReader, ATieAtTheBottomOfTheRangeNeedsEveryDigit) {
    // 5 * 2^-1075 = 5^1076 / 10^1075 is halfway between the subnormals
    // 2 * 2^-1074 and 3 * 2^-1074: 753 significant digits. The tie goes to
    // even, and one more digit 1 after the last of them goes up.
    const std::string digits = power_of_five(1076);
    ASSERT_EQ(digits.size(), 753U);
    const std::string tie = "0." + std::string(1075 - digits.size(), '0') + digits;
    const double smallest = std::nextafter(0.0, 1.0);
    const struct {
        std::string input;
        double value;
    } cases[] = {
        {tie, 2 * smallest},
        {tie + "1", 3 * smallest},
        {tie.substr(0, tie.size() - 1), 2 * smallest},  // just below the tie
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        const ReadResult r = read_number(in);
        EXPECT_EQ(r.outcome, ReadOutcome::number) << c.input.size();
        EXPECT_EQ(r.value, c.value) << c.input.size() << " characters";
    }
}

TEST(NumberReader, DroppingALineLeavesTheNextLine) {
    std::istringstream in("junk 1 2\n3");
    drop_rest_of_line(in);
    EXPECT_EQ(rest_of(in), "3");
}

}  // namespace
