#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "models/significand_arithmetic.h"

// The x87 unit's extended format in integer arithmetic, for processors
// that have no such unit: a 64-bit significand with an explicit leading
// bit, a 15-bit biased exponent and a sign (the fields of an x87 register,
// held apart), and every operation rounded as the unit rounds with its
// precision control at 64 bits and its exceptions masked: to nearest, ties
// to even, once, from the exact result. Zeros keep their sign as the
// unit gives it, results too small for the format are its denormals,
// results too large are infinite, and a not-a-number comes out as the
// unit makes it (the quieted operand, or the negative default NaN).
//
// A wider format rounded afterwards would not do: rounding the exact
// result first to 113 bits and then to 64 can land on the other side of a
// tie. Here each result is rounded once, from the exact product, the exact
// sum (shifted with a sticky bit) or the quotient and its remainder.
//
// Operands mix as C++'s promotions mix them with long double: a double or
// an integer on either side is taken exactly, so a formula written with
// `extended(...)` as its first operand reads the same as with the
// hardware's type. The result converts to double, rounded, where it is
// stored.

class SoftExtended;

namespace soft_extended_detail {

inline constexpr int bias = 16383;
inline constexpr int all_ones = 0x7fff;  // the exponent of infinities and NaNs
inline constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;

inline std::uint64_t magnitude_of(std::int32_t v) {
    const std::int64_t wide = v;
    return static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
}

}  // namespace soft_extended_detail

class SoftExtended {
public:
    SoftExtended() = default;
    // Exact: every double and every int has a 64-bit-significand value.
    // cppcheck-suppress noExplicitConstructor ; mixed as long double mixes
    SoftExtended(double v) { *this = from_double(v); }  // NOLINT(google-explicit-constructor)
    // cppcheck-suppress noExplicitConstructor
    SoftExtended(int v) { *this = from_int(v); }  // NOLINT(google-explicit-constructor)

    // Rounded to nearest, ties to even, as an x87 store to a double.
    operator double() const { return to_double(); }  // NOLINT(google-explicit-constructor)
    // Exact where long double has a 64-bit significand or more.
    explicit operator long double() const;

    // The format's own bits: the significand and the sign with the biased
    // exponent, as an x87 register holds them.
    static SoftExtended from_bits(std::uint64_t significand, std::uint16_t sign_exponent) {
        return from_parts((sign_exponent >> 15) != 0, sign_exponent & 0x7fff, significand);
    }
    std::uint64_t significand() const { return significand_; }
    std::uint16_t sign_exponent() const {
        return static_cast<std::uint16_t>((negative_ ? 0x8000 : 0) | exponent_);
    }
    // The same apart: held so, a value the operations take apart and put
    // together again costs no masking.
    static SoftExtended from_parts(bool negative, int biased_exponent, std::uint64_t significand) {
        SoftExtended v;
        v.significand_ = significand;
        v.exponent_ = biased_exponent;
        v.negative_ = negative;
        return v;
    }

    bool negative() const { return negative_; }
    int biased_exponent() const { return exponent_; }
    bool is_nan() const {
        return biased_exponent() == soft_extended_detail::all_ones &&
               (significand_ & ~soft_extended_detail::leading_bit) != 0;
    }
    bool is_infinite() const {
        return biased_exponent() == soft_extended_detail::all_ones &&
               significand_ == soft_extended_detail::leading_bit;
    }
    bool is_zero() const { return biased_exponent() == 0 && significand_ == 0; }

    static SoftExtended from_double(double v);
    static SoftExtended from_int(std::int32_t v);
    double to_double() const;

    // The exact result of each operation, rounded once.
    friend SoftExtended soft_add(SoftExtended a, SoftExtended b);
    friend SoftExtended soft_subtract(SoftExtended a, SoftExtended b);
    friend SoftExtended soft_multiply(SoftExtended a, SoftExtended b);
    friend SoftExtended soft_divide(SoftExtended a, SoftExtended b);
    friend SoftExtended operator-(SoftExtended a) {
        return from_parts(!a.negative_, a.exponent_, a.significand_);
    }
    // Ordered comparisons: false where either is not a number; -0 == +0.
    friend bool soft_less(SoftExtended a, SoftExtended b);
    friend bool soft_equal(SoftExtended a, SoftExtended b);

private:
    std::uint64_t significand_ = 0;
    std::int32_t exponent_ = 0;  // biased, 0 to 0x7fff
    bool negative_ = false;
};

namespace soft_extended_detail {

inline SoftExtended pack(bool negative, int exponent, std::uint64_t significand) {
    return SoftExtended::from_parts(negative, exponent, significand);
}

inline SoftExtended infinity(bool negative) { return pack(negative, all_ones, leading_bit); }
inline SoftExtended zero(bool negative) { return pack(negative, 0, 0); }
// What an invalid operation gives: the "real indefinite".
inline SoftExtended default_nan() { return pack(true, all_ones, leading_bit | quiet_bit); }

inline SoftExtended quieted(SoftExtended v) {
    return SoftExtended::from_bits(v.significand() | quiet_bit, v.sign_exponent());
}

// The NaN an operation with a NaN operand gives: the NaN, quieted; of two,
// the one with the larger significand.
inline SoftExtended propagated_nan(SoftExtended a, SoftExtended b) {
    if (!a.is_nan()) return quieted(b);
    if (!b.is_nan()) return quieted(a);
    const std::uint64_t sa = a.significand() | quiet_bit;
    const std::uint64_t sb = b.significand() | quiet_bit;
    if (sa != sb) return quieted(sa > sb ? a : b);
    return quieted(a.negative() ? b : a);
}

// A finite non-zero value taken apart: significand * 2^(exponent - bias -
// 63), the significand's leading bit set (denormals are normalized, their
// exponent then at or below 0).
struct Parts {
    bool negative;
    int exponent;
    std::uint64_t significand;
};

inline Parts parts_of(SoftExtended v) {
    int exponent = v.biased_exponent();
    std::uint64_t significand = v.significand();
    if (exponent == 0) {
        const int shift = leading_zeros(significand);
        significand <<= shift;
        exponent = 1 - shift;
    }
    return {v.negative(), exponent, significand};
}

// `significand`, leading bit set, with the bits below it in `below` (their
// top bit worth half the significand's last), rounded to the format: to
// nearest, ties to even, into the denormals below the smallest exponent and
// to infinity above the largest.
inline SoftExtended round_and_pack(bool negative, int exponent, std::uint64_t significand,
                                   std::uint64_t below) {
    if (exponent <= 0) {
        // A denormal: the significand shifted down to exponent 1, with the
        // bits shifted out kept as sticky.
        const int shift = 1 - exponent;
        if (shift >= 128) {
            below = (significand | below) != 0 ? 1 : 0;
            significand = 0;
        } else if (shift >= 64) {
            const std::uint64_t sticky = below != 0 ? 1 : 0;
            below = shift == 64 ? significand | sticky
                                : (significand >> (shift - 64)) |
                                      ((significand << (128 - shift)) != 0 ? 1 : 0) | sticky;
            significand = 0;
        } else {
            const std::uint64_t sticky = below != 0 ? 1 : 0;
            below = (significand << (64 - shift)) | sticky;
            significand >>= shift;
        }
        exponent = 0;
        if (rounds_up(significand, below)) {
            ++significand;
            if (significand == leading_bit) exponent = 1;  // rounded up into the normal range
        }
        return pack(negative, exponent, significand);
    }
    if (rounds_up(significand, below)) {
        ++significand;
        if (significand == 0) {
            significand = leading_bit;
            ++exponent;
        }
    }
    if (exponent >= all_ones) return infinity(negative);
    return pack(negative, exponent, significand);
}

// The same for a 128-bit significand whose leading bit is set.
inline SoftExtended round_and_pack(bool negative, int exponent, u128 significand) {
    return round_and_pack(negative, exponent, static_cast<std::uint64_t>(significand >> 64),
                          static_cast<std::uint64_t>(significand));
}

}  // namespace soft_extended_detail

[[gnu::noinline]] inline SoftExtended from_double_in_general(double v) {
    using namespace soft_extended_detail;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7ff) {
        // An infinity, or a NaN (quieted, as the unit loads one).
        if (fraction == 0) return infinity(negative);
        return pack(negative, all_ones, leading_bit | quiet_bit | (fraction << 11));
    }
    if (exponent == 0) {
        if (fraction == 0) return zero(negative);
        const int shift = leading_zeros(fraction);
        return pack(negative, bias - 1023 + 1 - (shift - 11), fraction << shift);
    }
    return pack(negative, exponent - 1023 + bias, leading_bit | (fraction << 11));
}

inline SoftExtended SoftExtended::from_int(std::int32_t v) {
    using namespace soft_extended_detail;
    if (v == 0) return zero(false);
    const std::uint64_t magnitude = magnitude_of(v);
    const int shift = leading_zeros(magnitude);
    return pack(v < 0, bias + 63 - shift, magnitude << shift);
}

[[gnu::noinline]] inline double to_double_in_general(SoftExtended v) {
    using namespace soft_extended_detail;
    std::uint64_t bits = v.negative() ? leading_bit : 0;
    if (v.biased_exponent() == all_ones) {
        bits |= std::uint64_t{0x7ff} << 52;
        if (v.is_nan())
            bits |= ((v.significand() >> 11) & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 51);
    } else if (!v.is_zero()) {
        const Parts p = parts_of(v);
        int exponent = p.exponent - bias + 1023;  // the double's biased exponent
        std::uint64_t m = 0;
        std::uint64_t rest = 0;
        std::uint64_t halfway = 1;
        if (exponent >= 0x7ff) {
            m = 0;
            rest = 0;
            halfway = 1;
        } else if (exponent >= 1) {
            m = p.significand >> 11;
            rest = p.significand & 0x7ff;
            halfway = 0x400;
        } else {
            // A subnormal double, or zero: 53 - (1 - exponent) bits kept.
            const int shift = 11 + 1 - exponent;
            exponent = 0;
            if (shift >= 65) {
                m = 0;
                rest = 1;  // below half of the smallest subnormal
                halfway = 2;
            } else if (shift == 64) {
                m = 0;
                rest = p.significand;
                halfway = leading_bit;
            } else {
                m = p.significand >> shift;
                rest = p.significand & ((std::uint64_t{1} << shift) - 1);
                halfway = std::uint64_t{1} << (shift - 1);
            }
        }
        if (rest > halfway || (rest == halfway && (m & 1) != 0)) ++m;
        // A carry out of the significand moves into the exponent's field by
        // itself: the sum below is the rounded value's encoding.
        const std::uint64_t exponent_field = exponent >= 0x7ff ? std::uint64_t{0x7ff} << 52
                                             : exponent >= 1 ? static_cast<std::uint64_t>(exponent - 1) << 52
                                                             : 0;
        const std::uint64_t magnitude = exponent_field + m;
        bits |= magnitude >= (std::uint64_t{0x7ff} << 52) ? std::uint64_t{0x7ff} << 52 : magnitude;
    }
    double result = 0;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

[[gnu::noinline]] inline SoftExtended multiply_in_general(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_detail;
    const bool negative = a.negative() != b.negative();
    const int ea = a.biased_exponent();
    const int eb = b.biased_exponent();
    if (ea == all_ones || eb == all_ones) {
        if (a.is_nan() || b.is_nan()) return propagated_nan(a, b);
        if (a.is_zero() || b.is_zero()) return default_nan();  // infinity times zero
        return infinity(negative);
    }
    if (a.is_zero() || b.is_zero()) return zero(negative);
    const Parts pa = parts_of(a);
    const Parts pb = parts_of(b);
    const SignificandProduct p = multiply_significands(pa.significand, pb.significand);
    return round_and_pack(negative, pa.exponent + pb.exponent - bias + 1 - p.shift, p.high, p.low);
}

[[gnu::noinline]] inline SoftExtended divide_in_general(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_detail;
    const bool negative = a.negative() != b.negative();
    const int ea = a.biased_exponent();
    const int eb = b.biased_exponent();
    if (ea == all_ones || eb == all_ones) {
        if (a.is_nan() || b.is_nan()) return propagated_nan(a, b);
        if (ea == all_ones) return eb == all_ones ? default_nan() : infinity(negative);
        return zero(negative);  // finite over infinite
    }
    if (b.is_zero()) return a.is_zero() ? default_nan() : infinity(negative);
    if (a.is_zero()) return zero(negative);
    const Parts pa = parts_of(a);
    const Parts pb = parts_of(b);
    const SignificandQuotient q = divide_significands(pa.significand, pb.significand);
    return round_and_pack(negative, pa.exponent - pb.exponent + bias - (q.smaller ? 1 : 0), q.quotient,
                          q.below);
}

[[gnu::noinline]] inline SoftExtended add_in_general(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_detail;
    const int ea = a.biased_exponent();
    const int eb = b.biased_exponent();
    if (ea == all_ones || eb == all_ones) {
        if (a.is_nan() || b.is_nan()) return propagated_nan(a, b);
        if (ea == all_ones && eb == all_ones && a.negative() != b.negative()) return default_nan();
        return ea == all_ones ? a : b;
    }
    if (a.is_zero() || b.is_zero()) {
        if (!a.is_zero()) return a;
        if (!b.is_zero()) return b;
        return zero(a.negative() && b.negative());
    }
    Parts pa = parts_of(a);
    Parts pb = parts_of(b);
    if (pa.exponent < pb.exponent || (pa.exponent == pb.exponent && pa.significand < pb.significand)) {
        const Parts larger = pb;
        pb = pa;
        pa = larger;
    }
    // Both in 128 bits, the smaller shifted to the larger's exponent with
    // whatever it shifts out kept in its last bit, which lies far below the
    // bit that decides the rounding.
    const u128 larger = static_cast<u128>(pa.significand) << 64;
    u128 smaller = static_cast<u128>(pb.significand) << 64;
    const int distance = pa.exponent - pb.exponent;
    if (distance >= 128) {
        smaller = 1;
    } else if (distance > 0) {
        const bool lost = (smaller << (128 - distance)) != 0;
        smaller = (smaller >> distance) | (lost ? 1 : 0);
    }
    int exponent = pa.exponent;
    if (pa.negative == pb.negative) {
        u128 sum = larger + smaller;
        if (sum < larger) {
            // Carried out: one bit down, the carry as the leading bit.
            sum = (sum >> 1) | (sum & 1) | (static_cast<u128>(1) << 127);
            ++exponent;
        }
        return round_and_pack(pa.negative, exponent, sum);
    }
    u128 difference = larger - smaller;
    if (difference == 0) return zero(false);
    const std::uint64_t high = static_cast<std::uint64_t>(difference >> 64);
    const int shift =
        high != 0 ? leading_zeros(high) : 64 + leading_zeros(static_cast<std::uint64_t>(difference));
    difference <<= shift;
    exponent -= shift;
    return round_and_pack(pa.negative, exponent, difference);
}

[[gnu::noinline]] inline SoftExtended subtract_in_general(SoftExtended a, SoftExtended b) {
    // A NaN keeps its sign: the unit's subtraction gives the operand.
    if (b.is_nan()) return add_in_general(a, b);
    return add_in_general(a, -b);
}

// --- The fast paths: both operands normal, the result normal -------------
//
// What a flight's formulas meet at almost every operation; the rest
// (zeros, denormals, infinities, NaNs, overflow, a sum of far-apart
// magnitudes) goes to the general functions above, which handle every case.

namespace soft_extended_detail {

inline bool normal(SoftExtended v) { return static_cast<unsigned>(v.biased_exponent() - 1) < all_ones - 1; }

// A normal result's rounding: false where the result may leave the normal
// range (then the general function finds it).
inline bool round_normal(bool negative, int exponent, std::uint64_t significand, std::uint64_t below,
                         SoftExtended& result) {
    if (static_cast<unsigned>(exponent - 1) >= all_ones - 2) return false;  // not within 1 .. 0x7ffd
    // Added, not branched on: whether a result rounds up is as good as
    // random, and a mispredicted branch would cost more than the rest.
    significand += rounds_up(significand, below) ? 1 : 0;
    if (seldom(significand == 0)) {
        significand = leading_bit;
        ++exponent;
    }
    result = pack(negative, exponent, significand);
    return true;
}

}  // namespace soft_extended_detail

inline SoftExtended SoftExtended::from_double(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const unsigned exponent = static_cast<unsigned>((bits >> 52) & 0x7ff);
    if (soft_extended_detail::usually(exponent - 1 < 0x7fe)) {
        return soft_extended_detail::pack((bits >> 63) != 0,
                                          static_cast<int>(exponent) - 1023 + soft_extended_detail::bias,
                                          soft_extended_detail::leading_bit | (bits << 11));
    }
    return from_double_in_general(v);
}

inline double SoftExtended::to_double() const {
    using namespace soft_extended_detail;
    const int exponent = biased_exponent() - bias + 1023;  // the double's
    if (usually(normal(*this) && static_cast<unsigned>(exponent - 1) < 0x7fe)) {
        std::uint64_t m = significand_ >> 11;
        const std::uint64_t rest = significand_ & 0x7ff;
        m += rest > 0x400 - (m & 1) ? 1 : 0;
        // A carry out of the significand moves into the exponent by itself.
        const std::uint64_t magnitude = (static_cast<std::uint64_t>(exponent - 1) << 52) + m;
        const std::uint64_t bits =
            (negative() ? leading_bit : 0) |
            (magnitude >= (std::uint64_t{0x7ff} << 52) ? std::uint64_t{0x7ff} << 52 : magnitude);
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    return to_double_in_general(*this);
}

namespace soft_extended_detail {

// An operand as the fast paths take it: its sign, biased exponent and
// significand, and whether it is normal. A double is read from its own
// bits, without being converted first.
struct Operand {
    bool normal;
    bool negative;
    int exponent;
    std::uint64_t significand;
};

inline Operand operand(SoftExtended v) {
    return {normal(v), v.negative(), v.biased_exponent(), v.significand()};
}
inline Operand operand(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    return {static_cast<unsigned>(exponent - 1) < 0x7fe, (bits >> 63) != 0, exponent - 1023 + bias,
            leading_bit | (bits << 11)};
}
inline Operand operand(int v) {
    const std::uint64_t magnitude = magnitude_of(v);
    if (magnitude == 0) return {false, false, 0, 0};
    const int shift = leading_zeros(magnitude);
    return {true, v < 0, bias + 63 - shift, magnitude << shift};
}

template <class A, class B>
[[gnu::always_inline]] inline SoftExtended multiply_operands(A a, B b) {
    const Operand x = operand(a);
    const Operand y = operand(b);
    if (usually(x.normal && y.normal)) {
        const SignificandProduct p = multiply_significands(x.significand, y.significand);
        SoftExtended result;
        if (round_normal(x.negative != y.negative, x.exponent + y.exponent - bias + 1 - p.shift, p.high,
                         p.low, result))
            return result;
    }
    return multiply_in_general(SoftExtended(a), SoftExtended(b));
}

template <class A, class B>
[[gnu::always_inline]] inline SoftExtended divide_operands(A a, B b) {
    const Operand x = operand(a);
    const Operand y = operand(b);
    if (usually(x.normal && y.normal)) {
        const SignificandQuotient q = divide_significands(x.significand, y.significand);
        SoftExtended result;
        if (round_normal(x.negative != y.negative, x.exponent - y.exponent + bias - (q.smaller ? 1 : 0),
                         q.quotient, q.below, result))
            return result;
    }
    return divide_in_general(SoftExtended(a), SoftExtended(b));
}

// The sum of two normal operands, `large` of the larger magnitude, where
// it is normal and the two are less than 64 binary places apart; false
// otherwise (a massive cancellation among them), for the general function.
// In 64-bit halves: the smaller's significand split across the larger's
// last bit, exact.
[[gnu::always_inline]] inline bool add_ordered(const Operand& large, const Operand& small,
                                               SoftExtended& result) {
    const int distance = large.exponent - small.exponent;
    if (distance >= 64) return false;
    const std::uint64_t small_high = small.significand >> distance;
    const std::uint64_t small_low = (small.significand << 1) << (63 - distance);
    if (large.negative == small.negative) {
        std::uint64_t high = large.significand + small_high;
        std::uint64_t low = small_low;
        int exponent = large.exponent;
        if (high < small_high) {
            // Carried out: one bit down, the carry as the leading bit and
            // the bit shifted out kept as sticky.
            low = (low >> 1) | (low & 1) | (high << 63);
            high = (high >> 1) | leading_bit;
            ++exponent;
        }
        return round_normal(large.negative, exponent, high, low, result);
    }
    const std::uint64_t borrow = small_low == 0 ? 0 : 1;
    const std::uint64_t low = ~small_low + 1;
    std::uint64_t high = large.significand - small_high - borrow;
    if (high == 0) return false;
    const int shift = leading_zeros(high);
    high = (high << shift) | ((low >> 1) >> (63 - shift));
    return round_normal(large.negative, large.exponent - shift, high, low << shift, result);
}

// a + b, or a - b where `subtracting`.
template <class A, class B>
[[gnu::always_inline]] inline SoftExtended add_operands(A a, B b, bool subtracting) {
    const Operand x = operand(a);
    Operand y = operand(b);
    y.negative = y.negative != subtracting;
    if (usually(x.normal && y.normal)) {
        // A branch, not a selection: which operand is the larger is the
        // same at every step of a run, and a predicted branch keeps the
        // comparison off the chain of dependent operations.
        SoftExtended result;
        const bool x_larger =
            x.exponent > y.exponent || (x.exponent == y.exponent && x.significand >= y.significand);
        if (x_larger ? add_ordered(x, y, result) : add_ordered(y, x, result)) return result;
    }
    return subtracting ? subtract_in_general(SoftExtended(a), SoftExtended(b))
                       : add_in_general(SoftExtended(a), SoftExtended(b));
}

}  // namespace soft_extended_detail

inline SoftExtended soft_multiply(SoftExtended a, SoftExtended b) {
    return soft_extended_detail::multiply_operands(a, b);
}
inline SoftExtended soft_divide(SoftExtended a, SoftExtended b) {
    return soft_extended_detail::divide_operands(a, b);
}
inline SoftExtended soft_add(SoftExtended a, SoftExtended b) {
    return soft_extended_detail::add_operands(a, b, false);
}
inline SoftExtended soft_subtract(SoftExtended a, SoftExtended b) {
    return soft_extended_detail::add_operands(a, b, true);
}

inline bool soft_equal(SoftExtended a, SoftExtended b) {
    if (a.is_nan() || b.is_nan()) return false;
    if (a.is_zero() && b.is_zero()) return true;
    return a.significand_ == b.significand_ && a.exponent_ == b.exponent_ && a.negative_ == b.negative_;
}

inline bool soft_less(SoftExtended a, SoftExtended b) {
    if (a.is_nan() || b.is_nan()) return false;
    if (a.is_zero() && b.is_zero()) return false;
    if (a.negative() != b.negative()) return a.negative();
    const bool magnitude_less = a.biased_exponent() != b.biased_exponent()
                                    ? a.biased_exponent() < b.biased_exponent()
                                    : a.significand_ < b.significand_;
    const bool magnitude_equal =
        a.biased_exponent() == b.biased_exponent() && a.significand_ == b.significand_;
    if (magnitude_equal) return false;
    return a.negative() ? !magnitude_less : magnitude_less;
}

inline SoftExtended::operator long double() const {
    if (is_nan()) return static_cast<long double>(static_cast<double>(*this));
    if (is_infinite()) return negative() ? -__builtin_huge_vall() : __builtin_huge_vall();
    if (is_zero()) return negative() ? -0.0L : 0.0L;
    const soft_extended_detail::Parts p = soft_extended_detail::parts_of(*this);
    const long double magnitude = __builtin_ldexpl(static_cast<long double>(p.significand),
                                                   p.exponent - soft_extended_detail::bias - 63);
    return p.negative ? -magnitude : magnitude;
}

// The operators, for a SoftExtended on either side and a double or an
// integer on the other, as long double's promotions take them; each
// template is an exact match, so no built-in operator competes.
template <class T>
inline constexpr bool soft_extended_operand =
    std::is_same_v<T, SoftExtended> || std::is_same_v<T, double> || std::is_same_v<T, int>;

template <class A, class B>
inline constexpr bool soft_extended_operands =
    (std::is_same_v<A, SoftExtended> ||
     std::is_same_v<B, SoftExtended>)&&soft_extended_operand<A>&& soft_extended_operand<B>;

template <class A, class B, std::enable_if_t<soft_extended_operands<A, B>, int> = 0>
inline SoftExtended operator+(A a, B b) {
    return soft_extended_detail::add_operands(a, b, false);
}
template <class A, class B, std::enable_if_t<soft_extended_operands<A, B>, int> = 0>
inline SoftExtended operator-(A a, B b) {
    return soft_extended_detail::add_operands(a, b, true);
}
template <class A, class B, std::enable_if_t<soft_extended_operands<A, B>, int> = 0>
inline SoftExtended operator*(A a, B b) {
    return soft_extended_detail::multiply_operands(a, b);
}
template <class A, class B, std::enable_if_t<soft_extended_operands<A, B>, int> = 0>
inline SoftExtended operator/(A a, B b) {
    return soft_extended_detail::divide_operands(a, b);
}

#define SOFT_EXTENDED_COMPARISON(op, expression)                                         \
    template <class A, class B, std::enable_if_t<soft_extended_operands<A, B>, int> = 0> \
    inline bool operator op(A a_, B b_) {                                                \
        const SoftExtended a(a_);                                                        \
        const SoftExtended b(b_);                                                        \
        return expression;                                                               \
    }
SOFT_EXTENDED_COMPARISON(==, soft_equal(a, b))
SOFT_EXTENDED_COMPARISON(!=, !soft_equal(a, b))
SOFT_EXTENDED_COMPARISON(<, soft_less(a, b))
SOFT_EXTENDED_COMPARISON(>, soft_less(b, a))
SOFT_EXTENDED_COMPARISON(<=, soft_less(a, b) || soft_equal(a, b))
SOFT_EXTENDED_COMPARISON(>=, soft_less(b, a) || soft_equal(a, b))
#undef SOFT_EXTENDED_COMPARISON
