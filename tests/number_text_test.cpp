/*
 * Checks the text write_number gives for a table of doubles, the exponent width taken from an
 * environment variable, and two integer helpers against plain arithmetic. Each table value is
 * written through text_of at both widths. The variable belongs to the whole process, so its
 * fixture removes it after each case. The helpers are run over whole ranges of input instead of a
 * table.
 */
#include "formats/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "test_support.h"

namespace {

std::string text_of(double v, int exponent_digits = 3) {
    char buffer[max_number_text];
    // The result of write_number bounds the string, so buffer needs no terminating NUL.
    return {buffer, write_number(buffer, v, exponent_digits)};
}

struct TextCase {
    double value;
    const char* three_digits;
    const char* two_digits;
};

constexpr double inf = std::numeric_limits<double>::infinity();

// The two columns differ just in the padding of short exponents: -1234567 rounds to -1.23457 with
// exponent 6, written 006 or 06, while 1e+100 already has three digits and is the same in both.
// Notation is chosen after rounding: 0.00009999996 rounds up to 0.0001 and stays fixed.
const TextCase text_cases[] = {
    {0.0, "0", "0"},
    {-0.0, "-0", "-0"},
    {0.5, "0.5", "0.5"},
    {-1.25, "-1.25", "-1.25"},
    {100, "100", "100"},
    {0.1 + 0.2, "0.3", "0.3"},
    {1.0 / 3, "0.333333", "0.333333"},
    {2.0 / 3, "0.666667", "0.666667"},
    // Rounding at the sixth digit, ties to even on the exact binary value.
    {123456.5, "123456", "123456"},
    {123457.5, "123458", "123458"},
    {1.0000049999, "1", "1"},
    {1.0000051, "1.00001", "1.00001"},
    {999999.4, "999999", "999999"},
    {999999.5, "1e+006", "1e+06"},
    // Where fixed notation gives way to exponential notation.
    {0.0001, "0.0001", "0.0001"},
    {0.0000999999, "9.99999e-005", "9.99999e-05"},
    {0.00009999996, "0.0001", "0.0001"},
    {1e-5, "1e-005", "1e-05"},
    {1.8e-9, "1.8e-009", "1.8e-09"},
    {123456, "123456", "123456"},
    {2e6, "2e+006", "2e+06"},
    {-1234567, "-1.23457e+006", "-1.23457e+06"},
    {1e100, "1e+100", "1e+100"},
    {-1.5e-300, "-1.5e-300", "-1.5e-300"},
    {std::numeric_limits<double>::max(), "1.79769e+308", "1.79769e+308"},
    {std::numeric_limits<double>::denorm_min(), "4.94066e-324", "4.94066e-324"},
    // Values that are no finite number.
    {inf, "inf", "inf"},
    {-inf, "-inf", "-inf"},
    {std::numeric_limits<double>::quiet_NaN(), "nan", "nan"},
    {-std::numeric_limits<double>::quiet_NaN(), "nan", "nan"},
};

void PrintTo(const TextCase& c, std::ostream* os) {
    char text[40];
    (void)std::snprintf(text, sizeof text, "%.17g", c.value);
    *os << text << " (expected " << c.three_digits << ")";
}

class TextTable : public testing::TestWithParam<TextCase> {};

TEST_P(TextTable, WritesSixSignificantDigits) {
    const TextCase& c = GetParam();
    EXPECT_EQ(text_of(c.value, 3), c.three_digits);
    EXPECT_EQ(text_of(c.value, 2), c.two_digits);
}

INSTANTIATE_TEST_SUITE_P(Values, TextTable, testing::ValuesIn(text_cases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return test_support::case_name(info.index, info.param.three_digits);
                         });

struct EnvironmentCase {
    const char* setting;  // nullptr: unset
    int digits;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << (c.setting == nullptr ? std::string("unset") : '"' + std::string(c.setting) + '"');
}

class ExponentSetting : public testing::TestWithParam<EnvironmentCase> {
protected:
    // Runs after a failed case too, so no setting leaks into later tests.
    void TearDown() override { unsetenv("PRINTF_EXPONENT_DIGITS"); }
};

TEST_P(ExponentSetting, OnlyTheFirstCharacterCounts) {
    const EnvironmentCase& c = GetParam();
    if (c.setting != nullptr) {
        // The 1 overwrites a value inherited from the caller's environment.
        setenv("PRINTF_EXPONENT_DIGITS", c.setting, 1);
    } else {
        unsetenv("PRINTF_EXPONENT_DIGITS");
    }
    EXPECT_EQ(exponent_digits_from_environment(), c.digits);
}

// "25" gives 2 by its first character, while " 2" gives 3 because the blank is not skipped.
INSTANTIATE_TEST_SUITE_P(Settings, ExponentSetting,
                         testing::Values(EnvironmentCase{nullptr, 3}, EnvironmentCase{"", 3},
                                         EnvironmentCase{"0", 2}, EnvironmentCase{"1", 2},
                                         EnvironmentCase{"2", 2}, EnvironmentCase{"25", 2},
                                         EnvironmentCase{"3", 3}, EnvironmentCase{"9", 3},
                                         EnvironmentCase{" 2", 3}, EnvironmentCase{"two", 3}),
                         [](const testing::TestParamInfo<EnvironmentCase>& info) {
                             const char* setting = info.param.setting;
                             // The null test must come first, since *setting reads through the
                             // pointer.
                             return test_support::case_name(info.index, setting == nullptr ? "unset"
                                                                        : *setting == '\0' ? "empty"
                                                                                           : setting);
                         });

}  // namespace

namespace {

TEST(DecimalExponent, RoundsDownForEveryBinaryExponent) {
    // Negative exponents tell floor from truncation: for E = -1 the product is about -0.301, which
    // must give -1 and not 0.
    for (int E = -1100; E <= 1100; ++E) {
        // log10(2^E) is never an integer for E != 0, so the double product
        // cannot sit on the wrong side of one.
        const int expected = static_cast<int>(std::floor(E * std::log10(2.0)));
        ASSERT_EQ(number_text_detail::floor_log10_pow2(E), expected) << E;
    }
}

TEST(DigitPairs, AreTheQuotientsForEverySixDigitNumber) {
    // Each number splits into three two-digit groups: 123456 gives 12, 34 and 56, and 7 gives 0, 0
    // and 7.
    for (std::uint32_t n = 0; n < 1000000; ++n) {
        const number_text_detail::DigitPairs pairs = number_text_detail::digit_pairs(n);
        ASSERT_EQ(pairs.first, n / 10000) << n;
        ASSERT_EQ(pairs.middle, n / 100 % 100) << n;
        ASSERT_EQ(pairs.last, n % 100) << n;
    }
}

}  // namespace
