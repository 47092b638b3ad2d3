/*
 * Checks software 80-bit extended arithmetic bit for bit, first against a table of hand-worked
 * edge cases and then against the processor's own x87 unit on random operands. Small helpers build
 * exact bit patterns, which the table pairs with an operation and an expected result. One
 * parameterized test sends each entry through soft_result and, where the unit exists, through
 * x87_result as well, so a wrong expectation fails too. A separate test covers the operators that
 * mix in doubles and ints. The constants must stay above the table, since namespace-scope objects
 * in one source are initialised in the order they are declared.
 */
#include "models/soft_extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "soft_extended_reference.h"

namespace {

// The leading bit of a significand, which this format stores explicitly: a normal value must have
// it set, and a denormal has it clear.
const std::uint64_t lead = std::uint64_t{1} << 63;

// 2^e.
SoftExtended power(int e) {
    // Exact for e from -16445 to 16383. Above that the exponent field would reach the infinities;
    // below it the shift further down would be 64 or more, which is undefined.
    const int biased = e + soft_extended_detail::bias;
    if (biased >= 1) return SoftExtended::from_bits(lead, static_cast<std::uint16_t>(biased));
    // Exponent field 0 has the same scale as field 1, so the bit moves right instead: e = -16383
    // gives biased 0 and lead >> 1, half of 2^-16382. At e = -16445 the shift is 63 and only the
    // last bit is left.
    return SoftExtended::from_bits(lead >> (1 - biased), 0);  // a denormal
}
// (1 + fraction * 2^-63) * 2^e, for a normal value.
SoftExtended one_and(std::uint64_t fraction, int e = 0) {
    // No denormal path here, so e must lie in -16382..16383. A fraction of 1 is the last bit,
    // 2^-63, and 1ull << 62 makes 1.5. Half of the last bit of 1 is therefore 2^-64: added to 1 it
    // is a tie that stays at 1 (even), added to one_and(1) it is a tie that goes up to one_and(2).
    return SoftExtended::from_bits(lead | fraction,
                                   static_cast<std::uint16_t>(e + soft_extended_detail::bias));
}
SoftExtended negated(SoftExtended v) { return -v; }

const SoftExtended zero = SoftExtended::from_bits(0, 0);
const SoftExtended negative_zero = SoftExtended::from_bits(0, 0x8000);
const SoftExtended infinity = SoftExtended::from_bits(lead, 0x7fff);
// Its last bit weighs 2^(16383 - 63), so adding 2^(16383 - 64) is exactly a tie. The significand
// is odd, so the tie rounds up, carries out of all 64 bits and becomes infinity; adding half as
// much leaves the value as it is.
const SoftExtended largest = SoftExtended::from_bits(~std::uint64_t{0}, 0x7ffe);
const SoftExtended smallest_denormal = SoftExtended::from_bits(1, 0);
// The quiet NaN the x87 unit itself produces for an invalid operation. Its sign bit is set
// (0xffff, not 0x7fff), and the table compares that bit too.
const SoftExtended default_nan = SoftExtended::from_bits(lead | (lead >> 1), 0xffff);

// The name also becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores. The expected result is kept as raw bits so that extended values, doubles
// and truth values fit in one table.
struct Case {
    const char* name;
    Operation op;
    SoftExtended a;
    SoftExtended b;
    Result expected;
};

// For from_double and from_int, `a` is only a carrier of raw bits: from_bits(1, 0) there means the
// double whose bits are 1, which is 2^-1074, and not an extended denormal.
Case extended_case(const char* name, Operation op, SoftExtended a, SoftExtended b, SoftExtended expected) {
    return {name, op, a, b, result_of(expected)};
}
// `b` is a filler that the conversion does not read. The expected double is compared by its bits,
// so -0.0 and 0.0 are different results here.
Case double_case(const char* name, SoftExtended a, double expected) {
    return {name, Operation::to_double, a, zero, result_of(expected)};
}

// This is 2^-1074, so 2^-1075 is a tie between it and zero and goes to zero, the even one.
const double smallest_subnormal = std::numeric_limits<double>::denorm_min();
const double largest_double = std::numeric_limits<double>::max();

// Each operation at the edges of its rounding. A rounding made "to
// nearest, ties away" fails the ties; one made through a wider format
// (113 bits, then 64) fails the cases just past a tie.
const Case cases[] = {
    // Ties to even, and a result just past a tie.
    extended_case("sum_tie_rounds_down_to_even", Operation::add, power(0), power(-64), power(0)),
    extended_case("sum_tie_rounds_up_to_even", Operation::add, one_and(1), power(-64), one_and(2)),
    extended_case("sum_just_past_a_tie_rounds_up_once", Operation::add, power(0), one_and(1ull << 7, -64),
                  one_and(1)),
    extended_case("difference_tie_to_even", Operation::subtract, one_and(1, 1), power(-63), one_and(0, 1)),
    extended_case("cancellation_is_exact", Operation::subtract, one_and(3), one_and(2), power(-63)),
    extended_case("far_smaller_addend_only_sticky", Operation::add, power(0), power(-200), power(0)),
    extended_case("far_smaller_subtrahend_only_sticky", Operation::subtract, power(0), power(-200), power(0)),
    extended_case("subtrahend_past_half_rounds_to_the_one_below", Operation::subtract, power(0),
                  one_and(1, -65),
                  SoftExtended::from_bits(~std::uint64_t{0}, soft_extended_detail::bias - 1)),
    extended_case("product_tie_to_even", Operation::multiply, one_and(1ull << 31), one_and(1ull << 31),
                  one_and(1ull << 32)),
    extended_case("product_just_past_a_tie", Operation::multiply, one_and((1ull << 31) | 1),
                  one_and(1ull << 31), one_and((1ull << 32) | 2)),
    extended_case("quotient_one_third", Operation::divide, power(0), SoftExtended(3),
                  SoftExtended::from_bits(0xaaaaaaaaaaaaaaabu, soft_extended_detail::bias - 2)),
    extended_case("quotient_two_thirds", Operation::divide, SoftExtended(2), SoftExtended(3),
                  SoftExtended::from_bits(0xaaaaaaaaaaaaaaabu, soft_extended_detail::bias - 1)),
    extended_case("quotient_exact", Operation::divide, SoftExtended(3), SoftExtended(4),
                  one_and(1ull << 62, -1)),
    // The denormals of the format, and overflow.
    extended_case("product_into_the_denormals", Operation::multiply, power(-16382), power(-1), power(-16383)),
    extended_case("smallest_denormal_halved_is_a_tie_to_zero", Operation::multiply, smallest_denormal,
                  power(-1), zero),
    extended_case("smallest_denormal_times_one_and_a_half_ties_to_two", Operation::multiply,
                  smallest_denormal, one_and(1ull << 62), SoftExtended::from_bits(2, 0)),
    extended_case("denormals_add_up_into_the_normals", Operation::add, SoftExtended::from_bits(lead - 1, 0),
                  smallest_denormal, power(-16382)),
    extended_case("largest_doubled_overflows", Operation::multiply, largest, SoftExtended(2), infinity),
    extended_case("largest_plus_half_its_last_bit_overflows", Operation::add, largest, power(16383 - 64),
                  infinity),
    extended_case("largest_plus_less_than_half_stays", Operation::add, largest, power(16383 - 65), largest),
    extended_case("quotient_overflows", Operation::divide, largest, power(-1), infinity),
    // Signed zeros.
    extended_case("difference_of_equals_is_positive_zero", Operation::subtract, SoftExtended(5),
                  SoftExtended(5), zero),
    extended_case("negative_zeros_sum_to_negative_zero", Operation::add, negative_zero, negative_zero,
                  negative_zero),
    extended_case("negative_zero_product", Operation::multiply, negative_zero, SoftExtended(5),
                  negative_zero),
    extended_case("zero_less_negative_zero_is_zero", Operation::subtract, zero, negative_zero, zero),
    // Infinities and NaNs.
    extended_case("one_over_zero_is_infinite", Operation::divide, SoftExtended(1), negative_zero,
                  negated(infinity)),
    extended_case("zero_over_zero_is_the_default_nan", Operation::divide, zero, zero, default_nan),
    extended_case("infinity_less_infinity_is_the_default_nan", Operation::subtract, infinity, infinity,
                  default_nan),
    extended_case("infinity_times_zero_is_the_default_nan", Operation::multiply, infinity, zero, default_nan),
    extended_case("a_nan_passes_through_quieted", Operation::add, SoftExtended::from_bits(lead | 5, 0x7fff),
                  SoftExtended(1), SoftExtended::from_bits(lead | (lead >> 1) | 5, 0x7fff)),
    // Conversions.
    extended_case("from_the_smallest_subnormal_double", Operation::from_double, SoftExtended::from_bits(1, 0),
                  zero, power(-1074)),
    extended_case("from_the_smallest_int", Operation::from_int, SoftExtended::from_bits(0x80000000u, 0), zero,
                  negated(power(31))),
    double_case("to_double_tie_to_even", one_and(0x400), 1.0),
    double_case("to_double_tie_up_to_even", one_and(0xc00), 1.0 + 0x1p-51),
    double_case("to_double_just_past_a_tie", one_and(0x401), 1.0 + 0x1p-52),
    double_case("to_the_smallest_subnormal", power(-1074), smallest_subnormal),
    double_case("half_the_smallest_subnormal_ties_to_zero", power(-1075), 0.0),
    double_case("just_over_half_the_smallest_subnormal", one_and(1, -1075), smallest_subnormal),
    double_case("three_halves_of_the_smallest_subnormal_tie_to_two", one_and(1ull << 62, -1074),
                2 * smallest_subnormal),
    double_case("subnormal_rounds_up_into_the_normals",
                SoftExtended::from_bits(~std::uint64_t{0}, soft_extended_detail::bias - 1023),
                std::numeric_limits<double>::min()),
    double_case("to_double_of_a_denormal_is_zero", smallest_denormal, 0.0),
    double_case("halfway_above_the_largest_double_overflows", one_and(~std::uint64_t{0} << 10 & ~lead, 1023),
                std::numeric_limits<double>::infinity()),
    double_case("just_below_halfway_stays_the_largest_double",
                one_and((~std::uint64_t{0} << 10 & ~lead) - 1, 1023), largest_double),
    double_case("far_beyond_a_double_overflows", power(5000), std::numeric_limits<double>::infinity()),
    double_case("negative_zero_stays_negative", negative_zero, -0.0),
    // Comparisons: a NaN is unordered, -0 equals 0.
    {"nan_is_not_equal_to_itself", Operation::equal, default_nan, default_nan, result_of(false)},
    {"nan_is_not_less", Operation::less, default_nan, SoftExtended(1), result_of(false)},
    {"zeros_are_equal", Operation::equal, negative_zero, zero, result_of(true)},
    {"negative_zero_is_not_less_than_zero", Operation::less, negative_zero, zero, result_of(false)},
    {"denormal_is_less_than_the_smallest_normal", Operation::less, SoftExtended::from_bits(lead - 1, 0),
     power(-16382), result_of(true)},
    {"negatives_order_by_magnitude", Operation::less, SoftExtended(-3), SoftExtended(-2), result_of(true)},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name << ": " << describe(Operands{c.op, c.a, c.b}); }

class RoundsAsTheUnit : public testing::TestWithParam<Case> {};

TEST_P(RoundsAsTheUnit, GivesTheExactResultRoundedOnce) {
    const Case& c = GetParam();
    const Operands o{c.op, c.a, c.b};
    const Result soft = soft_result(o);
    // Compared as text so that a failure shows exponent and significand in hex; a double of 1.0
    // reads 0000:3ff0000000000000. Unlike same_result this gives no leeway for NaNs, which holds
    // because no arithmetic entry has two NaN operands.
    EXPECT_EQ(describe(soft), describe(c.expected)) << describe(o);
    // The expectation itself, where the unit is here to say it.
#if defined(__x86_64__) && __LDBL_MANT_DIG__ == 64
    EXPECT_EQ(describe(x87_result(o)), describe(c.expected)) << describe(o) << " on the x87 unit";
#endif
}

INSTANTIATE_TEST_SUITE_P(Edges, RoundsAsTheUnit, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(SoftExtendedOperators, MixDoublesAndIntsAsLongDoubleWould) {
    // 0.1 * 3 - 0.3 is 2^-55 with a 64-bit significand, 2^-54 in double:
    // the mixed operators must take the wider path.
    const double tenth = 0.1;
    // Three times the double nearest 0.1 needs 54 significant bits, one more than a double has.
    // Kept whole, it lies 2^-55 above the double 0.3; rounded to a double it is a tie that goes
    // up, and the difference doubles to 2^-54.
    const double wide = SoftExtended(tenth) * 3 - 0.3;
    EXPECT_EQ(wide, 0x1p-55);
    EXPECT_TRUE(SoftExtended(1) + 0.5 == 1.5);
    EXPECT_TRUE(2 * SoftExtended(0.25) < 1);
    // Dividing by a positive zero must give negative infinity, which is below every finite double.
    EXPECT_TRUE(SoftExtended(-1) / 0.0 < -1e308);
    // 2^-63 is the last bit of a 64-bit significand, so it would be lost if the conversion went
    // through a double.
    EXPECT_EQ(static_cast<long double>(one_and(1)), 1.0L + 0x1p-63L);
}

#if defined(__x86_64__) && __LDBL_MANT_DIG__ == 64
TEST(SoftExtendedAgainstTheUnit, AMillionRandomOperationsAreTheUnitsResults) {
    // The long run is soft_extended_differential, in CI.
    std::mt19937_64 rng(20270103);
    for (int k = 0; k < 1000000; ++k) {
        // One engine feeds the whole run, so any change to the number or order of draws in the
        // operand generators changes all the operands that follow it.
        const Operands o = random_operands(rng);
        const Result soft = soft_result(o);
        const Result unit = x87_result(o);
        // ASSERT stops at the first mismatch instead of reporting up to a million. The message
        // gives the operation and both operands in hex, enough to add the failure to the table as
        // a case of its own.
        ASSERT_TRUE(same_result(o, soft, unit))
            << describe(o) << ": " << describe(soft) << ", the unit " << describe(unit);
    }
}
#endif

}  // namespace
