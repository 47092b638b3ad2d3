#pragma once

#include <cstdint>
#include <cstring>

// The text of a number in a trajectory file: general notation with six
// significant digits, exactly as std::to_chars writes it with precision 6
// (printf's "%.6g" in the C locale), except that the exponent takes at
// least `min_exponent_digits` digits and not-a-number never has a sign.
//
// The six digits come from exact integer arithmetic on the double's binary
// significand: scaled by a power of ten as m * 5^k * 2^(e + k), in 128
// bits, then rounded to nearest, ties to even, on the exact value. The
// common magnitudes (about 1e-22 to 1e6) take the inline path below; the
// rest, zero, subnormals, infinities and not-a-number take
// write_number_slow.

// Room that write_number needs at `out`: the longest text is 13 characters
// ("-1.23457e-308"), and the digits are copied in whole words.
inline constexpr int max_number_text = 16;

// Writes the text of `v` at `out` (no terminating NUL) and returns the end;
// bytes past the end may be overwritten. `min_exponent_digits` is 2 or 3.
inline char* write_number(char* out, double v, int min_exponent_digits);

char* write_number_slow(char* out, double v, int min_exponent_digits);

// 2 when PRINTF_EXPONENT_DIGITS is set and starts with 0, 1 or 2; else 3.
int exponent_digits_from_environment();

namespace number_text_detail {

__extension__ typedef unsigned __int128 u128;

inline constexpr int max_pow5 = 27;  // 5^27 < 2^63

struct Tables {
    std::uint64_t pow5[max_pow5 + 1];
    char pairs[200];  // "00" "01" ... "99"
    constexpr Tables() : pow5(), pairs() {
        std::uint64_t p = 1;
        for (int k = 0; k <= max_pow5; ++k, p *= 5) pow5[k] = p;
        for (int k = 0; k < 100; ++k) {
            pairs[2 * k] = static_cast<char>('0' + k / 10);
            pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
        }
    }
};
inline constexpr Tables tables;

inline char* write_exponent(char* out, int X, int min_exponent_digits) {
    *out++ = 'e';
    *out++ = X < 0 ? '-' : '+';
    const unsigned e = static_cast<unsigned>(X < 0 ? -X : X);
    if (e >= 100 || min_exponent_digits >= 3) *out++ = static_cast<char>('0' + e / 100);
    std::memcpy(out, tables.pairs + 2 * (e % 100), 2);
    return out + 2;
}

inline std::uint64_t digit_pair(std::uint32_t k) {
    std::uint16_t pair;
    std::memcpy(&pair, tables.pairs + 2 * k, 2);
    return pair;
}

// Lays out the six digits `n` (100000 to 999999) of a value whose decimal
// exponent is X, without trailing zeros in the fraction. The digits are
// kept as the bytes of one 64-bit word (first digit lowest, as memory
// holds it on a little-endian machine) and stored whole.
inline char* write_digits(char* out, std::uint32_t n, int X, int min_exponent_digits) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digit words are laid out little-endian");
    const std::uint64_t w = digit_pair(n / 10000) | digit_pair(n / 100 % 100) << 16 | digit_pair(n % 100) << 32;
    // Significant digits: six less the trailing '0' characters. The first
    // digit is never '0'.
    const int used = 6 - __builtin_clzll((w ^ 0x303030303030ULL) << 16) / 8;

    if (X >= 0 && X < 6) {
        // ddd.ddd: the whole digits, a full stop, the rest.
        const int whole_bits = 8 * (X + 1);
        const std::uint64_t low = w & ((std::uint64_t{1} << whole_bits) - 1);
        const std::uint64_t text = low | std::uint64_t{'.'} << whole_bits | (w >> whole_bits) << (whole_bits + 8);
        std::memcpy(out, &text, 8);
        return used <= X + 1 ? out + X + 1 : out + used + 1;
    }
    if (X < 0 && X >= -4) {
        // 0.000ddd
        std::memcpy(out, "0.000000", 8);
        out += 1 - X;
        std::memcpy(out, &w, 8);
        return out + used;
    }
    // d.ddddde+XXX
    const std::uint64_t text = (w & 0xff) | std::uint64_t{'.'} << 8 | (w >> 8) << 16;
    std::memcpy(out, &text, 8);
    out += used > 1 ? used + 1 : 1;
    return write_exponent(out, X, min_exponent_digits);
}

}  // namespace number_text_detail

inline char* write_number(char* out, double v, int min_exponent_digits) {
    using namespace number_text_detail;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // floor(log10(2^E)) for the leading bit 2^E: the decimal exponent X of
    // the value, or one below it.
    int X = ((biased - 1023) * 78913) >> 18;
    int k = 5 - X;
    if (biased == 0 || k < 0 || k > max_pow5) return write_number_slow(out, v, min_exponent_digits);

    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int e2 = biased - 1075;
    u128 n = static_cast<u128>(m) * tables.pow5[k];
    // v * 10^k = n * 2^(e2 + k), and e2 + k is negative here.
    int down = -(e2 + k);
    u128 q = n >> down;
    if (q >= 1000000) {
        // X was one too low.
        if (k == 0) return write_number_slow(out, v, min_exponent_digits);
        ++X;
        --k;
        n = static_cast<u128>(m) * tables.pow5[k];
        down = -(e2 + k);
        q = n >> down;
    }
    // Round to nearest: add half and cut; on an exact tie, to even.
    const u128 half = static_cast<u128>(1) << (down - 1);
    const u128 mask = (static_cast<u128>(1) << down) - 1;
    const u128 up = n + half;
    auto digits = static_cast<std::uint32_t>(up >> down);
    if ((up & mask) == 0) digits &= ~1U;
    if (digits == 1000000) {
        digits = 100000;
        ++X;
    }
    if ((bits >> 63) != 0) *out++ = '-';
    return write_digits(out, digits, X, min_exponent_digits);
}
