#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The text of a number in a trajectory file: general notation with six
// significant digits, exactly as std::to_chars writes it with precision 6
// (printf's "%.6g" in the C locale), except that the exponent takes at
// least `min_exponent_digits` digits and not-a-number never has a sign.
//
// The common magnitudes (about 1e-17 to 1e27) take the inline path below:
// the value scaled by a power of ten in double arithmetic, whose nearest
// integer is certain unless it lies within a hair of a half. Those values,
// zero, subnormals, the extremes, infinities and not-a-number take
// write_number_slow, where the six digits come from exact integer
// arithmetic on the double's binary significand (m * 5^k * 2^(e + k) in 128
// bits) rounded to nearest, ties to even, or from std::to_chars itself.

// Room that write_number needs at `out`: the longest text is 13 characters
// ("-1.23457e-308"), and the digits are copied in whole words.
inline constexpr int max_number_text = 16;

// Writes the text of `v` at `out` (no terminating NUL) and returns the end;
// bytes past the end may be overwritten. `min_exponent_digits` is 2 or 3.
// Always inlined: each run's loop has it twice, and left to itself the
// compiler called it out of line from some of the loops.
[[gnu::always_inline]] inline char* write_number(char* out, double v, int min_exponent_digits);

char* write_number_slow(char* out, double v, int min_exponent_digits);

// 2 when PRINTF_EXPONENT_DIGITS is set and starts with 0, 1 or 2; else 3.
int exponent_digits_from_environment();

namespace number_text_detail {

inline constexpr int max_pow10 = 22;  // 10^22 = 2^22 * 5^22 and 5^22 < 2^53: exact in a double

// The double path below reasons about single roundings to double; a
// platform that evaluates doubles in wider registers takes the exact path.
inline constexpr bool double_path_is_exact = FLT_EVAL_METHOD == 0;

struct Tables {
    double pow10[max_pow10 + 1];
    char pairs[200];  // "00" "01" ... "99"
    constexpr Tables() : pow10(), pairs() {
        double ten = 1;
        for (int k = 0; k <= max_pow10; ++k) {
            pow10[k] = ten;
            ten *= 10;
        }
        for (int k = 0; k < 100; ++k) {
            pairs[2 * std::size_t(k)] = static_cast<char>('0' + k / 10);
            pairs[2 * std::size_t(k) + 1] = static_cast<char>('0' + k % 10);
        }
    }
};
inline constexpr Tables tables;

inline char* write_exponent(char* out, int X, int min_exponent_digits) {
    *out++ = 'e';
    *out++ = X < 0 ? '-' : '+';
    const unsigned e = static_cast<unsigned>(X < 0 ? -X : X);
    if (e >= 100 || min_exponent_digits >= 3) *out++ = static_cast<char>('0' + e / 100);
    std::memcpy(out, tables.pairs + 2 * std::size_t{e % 100}, 2);
    return out + 2;
}

// floor(E * log10(2)) for |E| up to 1650: the decimal exponent of 2^E.
// The shift rounds down for negative E too: GCC and Clang shift a
// negative int arithmetically (C++20 requires it), which the assertion
// holds them to. No branch on the sign: values below 1 and above take
// turns in a trajectory's lines.
// cppcheck-suppress shiftNegativeLHS ; implementation-defined before C++20: the assertion pins it
static_assert((-3 >> 1) == -2, "a right shift of a negative int rounds down");
inline int floor_log10_pow2(int E) {
    return E * 78913 >> 18;  // log10(2) * 2^18 = 78913.2
}

// t (at least 0, below 2^31) rounded to the nearest integer; a tie goes
// either way, as the caller never asks for one.
inline std::uint32_t nearest_integer(double t) {
#if defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_cvtsd_si32(_mm_set_sd(t)));
#else
    return static_cast<std::uint32_t>(t + 0.5);  // NOLINT(bugprone-incorrect-roundings): no ties asked
#endif
}

// The digit words below hold their characters as a little-endian machine
// holds them in memory, the first in the lowest byte; on a big-endian one
// (s390x) each load and store swaps the bytes.
inline std::uint16_t little_endian(std::uint16_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap16(v);
#else
    return v;
#endif
}
inline std::uint64_t little_endian(std::uint64_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(v);
#else
    return v;
#endif
}
inline void store_word(char* out, std::uint64_t w) {
    const std::uint64_t bytes = little_endian(w);
    std::memcpy(out, &bytes, 8);
}

inline std::uint64_t digit_pair(std::uint32_t k) {
    std::uint16_t pair = 0;
    std::memcpy(&pair, tables.pairs + 2 * std::size_t{k}, 2);
    return little_endian(pair);
}

// The three digit pairs of `n` (0 to 999999): n / 10000, n / 100 % 100 and
// n % 100. n / 10^4 as a fixed-point number with 32 bits of fraction,
// n * ceil(2^32 / 10^4), is too large by less than n * 0.28 / 2^32, under
// 6.3e-5; each pair is the whole part, and the next pair the whole part of
// the fraction times 100, where the excess grows to at most 0.63, never
// enough to reach the next integer. Three multiplications instead of the
// five of three divisions by constants (tested for every n).
struct DigitPairs {
    std::uint32_t first, middle, last;
};
inline DigitPairs digit_pairs(std::uint32_t n) {
    constexpr std::uint64_t fraction_bits = 0xffffffffU;
    std::uint64_t y = n * std::uint64_t{429497};  // ceil(2^32 / 10^4)
    DigitPairs pairs{};
    pairs.first = static_cast<std::uint32_t>(y >> 32);
    y = (y & fraction_bits) * 100;
    pairs.middle = static_cast<std::uint32_t>(y >> 32);
    y = (y & fraction_bits) * 100;
    pairs.last = static_cast<std::uint32_t>(y >> 32);
    return pairs;
}

// Lays out the six digits `n` (100000 to 999999) of a value whose decimal
// exponent is X, without trailing zeros in the fraction. The digits are
// kept as the bytes of one 64-bit word (first digit lowest, as memory
// holds it on a little-endian machine) and stored whole (store_word).
inline char* write_digits(char* out, std::uint32_t n, int X, int min_exponent_digits) {
    const DigitPairs pairs = digit_pairs(n);
    const std::uint64_t w =
        digit_pair(pairs.first) | digit_pair(pairs.middle) << 16 | digit_pair(pairs.last) << 32;
    // Significant digits: six less the trailing '0' characters. The first
    // digit is never '0'.
    const unsigned used = 6 - (static_cast<unsigned>(__builtin_clzll((w ^ 0x303030303030ULL) << 16)) >> 3);

    if (static_cast<unsigned>(X + 4) < 10) {
        // Fixed notation, written without a branch on X: "ddd.ddd" for X
        // of 0 to 5, "0.000ddd" for X of -1 to -4. Two 8-byte stores cover
        // both; for X >= 0 the second repeats the first.
        const bool whole_part = X >= 0;
        const unsigned whole = whole_part ? static_cast<unsigned>(X) + 1 : 1;
        const unsigned whole_bits = 8 * whole;
        const std::uint64_t low = w & ((std::uint64_t{1} << whole_bits) - 1);
        const std::uint64_t with_point =
            low | std::uint64_t{'.'} << whole_bits | (w >> whole_bits) << (whole_bits + 8);
        const std::uint64_t zeros = 0x3030303030302e30ULL;  // "0.000000"
        const unsigned offset = whole_part ? 0 : static_cast<unsigned>(1 - X);
        const std::uint64_t first = whole_part ? with_point : zeros;
        const std::uint64_t second = whole_part ? with_point : w;
        store_word(out, first);
        store_word(out + offset, second);
        const unsigned fixed_length = used <= whole ? whole : used + 1;
        return out + (whole_part ? fixed_length : offset + used);
    }
    // d.ddddde+XXX
    const std::uint64_t text = (w & 0xff) | std::uint64_t{'.'} << 8 | (w >> 8) << 16;
    store_word(out, text);
    out += used > 1 ? used + 1 : 1;
    return write_exponent(out, X, min_exponent_digits);
}

}  // namespace number_text_detail

inline char* write_number(char* out, double v, int min_exponent_digits) {
    using namespace number_text_detail;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // floor(log10(2^E)) for the leading bit 2^E: the decimal exponent X of
    // the value, or one below it.
    int X = floor_log10_pow2(biased - 1023);
    int k = 5 - X;
    if (!double_path_is_exact || biased == 0 || static_cast<unsigned>(k + max_pow10) > 2 * max_pow10) {
        return write_number_slow(out, v, min_exponent_digits);
    }

    // t = |v| * 10^k lies in [10^5, 10^7). One double multiplication or
    // division by an exact power of ten gives it with an error below
    // 10^7 * 2^-53, about 1.1e-9, so its nearest integer is certain unless
    // it lies that close to a half. Values within 1e-6 of a half, a wide
    // margin, go to the exact path, and so does any other doubt.
    const std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
    double magnitude = 0;
    std::memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
    double t = k >= 0 ? magnitude * tables.pow10[k] : magnitude / tables.pow10[-k];
    if (t >= 1e6) {
        // X was one too low.
        ++X;
        --k;
        if (k < -max_pow10) return write_number_slow(out, v, min_exponent_digits);
        t = k >= 0 ? magnitude * tables.pow10[k] : magnitude / tables.pow10[-k];
    }
    // t to the nearest integer in one instruction (the processor's rounding,
    // to nearest), and how far t is from it: exactly, since the two are
    // that close. One comparison, taken the same way nearly always, sends
    // a t within 1e-6 of a half to the exact path.
    std::uint32_t digits = nearest_integer(t);
    if (std::fabs(t - digits) > 0.5 - 1e-6) return write_number_slow(out, v, min_exponent_digits);
    if (digits == 1000000) {
        digits = 100000;
        ++X;
    }
    if ((bits >> 63) != 0) *out++ = '-';
    return write_digits(out, digits, X, min_exponent_digits);
}
