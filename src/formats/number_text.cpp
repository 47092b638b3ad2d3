/*
 * Writes a double with six significant digits from exact integer arithmetic. write_number_slow
 * takes the double's bits apart, deals with not-a-number, infinity and zero, estimates the decimal
 * exponent X, and has scaled_round turn the value into a six-digit integer for write_digits to lay
 * out. Where 128 bits cannot hold the products, std::to_chars does the work instead.
 */
#include "formats/number_text.h"

#include <charconv>
#include <cstdlib>

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr int max_pow5 = 27;  // 5^27 < 2^63

struct Pow5 {
    std::uint64_t value[max_pow5 + 1];
    constexpr Pow5() : value() {
        std::uint64_t p = 1;
        // The last multiplication wraps past 64 bits, which unsigned arithmetic permits in a
        // constant expression; its result is never stored.
        for (int k = 0; k <= max_pow5; ++k, p *= 5) value[k] = p;
    }
};
constexpr Pow5 pow5;

// The value m * 2^e2 scaled by 10^k, rounded down into `floor` and to
// nearest, ties to even, into `rounded`. Returns false where the 128-bit
// products would not hold it.
bool scaled_round(std::uint64_t m, int e2, int k, std::uint64_t& floor, std::uint64_t& rounded) {
    bool above_half = false;
    bool exactly_half = false;
    // 10^k is 5^k * 2^k, so the power of two joins e2 and only the power of five needs multiplying
    // or dividing.
    const int shift = e2 + k;
    if (k >= 0) {
        if (k > max_pow5) return false;
        const u128 n = static_cast<u128>(m) * pow5.value[k];  // below 2^116
        if (shift >= 0) {
            if (shift > 40) return false;
            floor = static_cast<std::uint64_t>(n << shift);
            rounded = floor;
            return true;
        }
        const int down = -shift;
        if (down >= 127) return false;
        const u128 q = n >> down;
        // A quotient past 64 bits would lose its top in the cast.
        if (q >> 64 != 0) return false;
        floor = static_cast<std::uint64_t>(q);
        // The bits shifted out decide the rounding: n = 7 and down = 1 give floor 3 and a tie,
        // which goes to the even 4, while n = 5 gives 2 and stays there.
        const u128 rest = n & ((static_cast<u128>(1) << down) - 1);
        const u128 half = static_cast<u128>(1) << (down - 1);
        above_half = rest > half;
        exactly_half = rest == half;
    } else {
        if (-k > max_pow5) return false;
        // m * 2^e2 / (5^K * 2^K) with K = -k.
        u128 n = m;
        u128 d = pow5.value[-k];
        if (shift >= 0) {
            if (shift > 74) return false;
            n <<= shift;
        } else {
            // d starts below 2^63, so it stays below 2^127 and twice the remainder still fits in
            // 128 bits.
            if (-shift > 64) return false;
            d <<= -shift;
        }
        const u128 q = n / d;
        if (q >> 64 != 0) return false;
        floor = static_cast<std::uint64_t>(q);
        // The remainder is doubled rather than d halved, since d may be odd.
        const u128 rest2 = (n - q * d) * 2;
        above_half = rest2 > d;
        exactly_half = rest2 == d;
    }
    rounded = floor + ((above_half || (exactly_half && (floor & 1) != 0)) ? 1 : 0);
    return true;
}

char* copy(char* out, const char* text, std::size_t n) {
    std::memcpy(out, text, n);
    return out + n;
}

// The extremes beyond the 128-bit products: std::to_chars itself, with the
// exponent re-padded.
char* write_with_to_chars(char* out, double v, int min_exponent_digits) {
    char text[max_number_text + 8];
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    char* end = result.ptr;
    char* e = static_cast<char*>(std::memchr(text, 'e', static_cast<std::size_t>(end - text)));
    if (e == nullptr) return copy(out, text, static_cast<std::size_t>(end - text));
    // Skips the 'e' and its sign, so zeros go in before the digits: with a minimum of 3, "1e-30"
    // becomes "1e-030".
    const char* digits = e + 2;
    out = copy(out, text, static_cast<std::size_t>(digits - text));
    for (auto n = end - digits; n < min_exponent_digits; ++n) *out++ = '0';
    return copy(out, digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

char* write_number_slow(char* out, double v, int min_exponent_digits) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);

    if (biased == 0x7ff) {
        // Returns before any sign is written.
        if (m != 0) return copy(out, "nan", 3);
        if (negative) *out++ = '-';
        return copy(out, "inf", 3);
    }
    if (negative) *out++ = '-';
    // The sign is already out, so the fallback gets the magnitude or it would write a second one.
    const double magnitude = negative ? -v : v;
    // Zero must leave here, as __builtin_clzll is undefined for 0; negative zero gives "-0".
    if (biased == 0 && m == 0) {
        *out++ = '0';
        return out;
    }
    int e2 = -1074;  // subnormal
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        // 1075 is the bias 1023 plus the 52 fraction bits: 1.0 has m = 2^52 and e2 = -52.
        e2 = biased - 1075;
    }

    // The place of the leading bit: 2^E <= magnitude < 2^(E+1), for subnormals too.
    const int E = e2 + 63 - __builtin_clzll(m);
    int X = number_text_detail::floor_log10_pow2(E);
    std::uint64_t floor = 0;
    std::uint64_t rounded = 0;
    if (!scaled_round(m, e2, 5 - X, floor, rounded))
        return write_with_to_chars(out, magnitude, min_exponent_digits);
    // X came out one too low: 12 has E = 3 and X = 0, which scales to 1200000; with X = 1 it is
    // 120000. Scaling again from m avoids rounding twice.
    if (floor >= 1000000) {
        ++X;
        if (!scaled_round(m, e2, 5 - X, floor, rounded)) {
            return write_with_to_chars(out, magnitude, min_exponent_digits);
        }
    }
    // The estimate of X is never off by more than one; this only guards it.
    if (floor < 100000 || floor >= 1000000) return write_with_to_chars(out, magnitude, min_exponent_digits);
    // Rounding carried into a seventh digit: 999999.5 has floor 999999 and rounds to 1000000, so
    // it is written as 100000 with X = 6.
    if (rounded == 1000000) {
        rounded = 100000;
        ++X;
    }
    return number_text_detail::write_digits(out, static_cast<std::uint32_t>(rounded), X, min_exponent_digits);
}

int exponent_digits_from_environment() {
    const char* setting = std::getenv("PRINTF_EXPONENT_DIGITS");
    // An empty setting has its terminating NUL here, below '0', and so gives 3.
    if (setting != nullptr && setting[0] >= '0' && setting[0] <= '2') return 2;
    return 3;
}
