#pragma once

#include <cstdint>

// Integer arithmetic on 64-bit significands, the parts of the exact
// extended arithmetic (models/soft_extended.h) that know nothing of its
// format: a significand's leading bit is set, and the bits below it (the
// product's low half, a quotient's rest) come as a second word whose top
// bit is worth half the significand's last.

#if !defined(__SIZEOF_INT128__)
#error "the exact extended arithmetic needs 128-bit integer products (unsigned __int128): a 64-bit processor"
#endif

namespace soft_extended_detail {

inline constexpr std::uint64_t leading_bit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t half = leading_bit;  // of the bits below a significand

__extension__ typedef unsigned __int128 u128;

inline int leading_zeros(std::uint64_t v) { return __builtin_clzll(v); }

// Branch hints: the fast paths are taken at almost every operation.
inline bool usually(bool condition) { return __builtin_expect(condition ? 1 : 0, 1) != 0; }
inline bool seldom(bool condition) { return __builtin_expect(condition ? 1 : 0, 0) != 0; }

// Whether rounding to nearest, ties to even, adds one to `significand`.
inline bool rounds_up(std::uint64_t significand, std::uint64_t below) {
    return below > half - (significand & 1);
}

// (high:low) / divisor, where high < divisor and the divisor's leading
// bit is set, with the remainder: by the divisor's reciprocal, two
// multiplications and a correction (Möller and Granlund, "Improved
// division by invariant integers", 2011), which every processor does
// fast, where a hardware division of 128 bits by 64 is slow (x86-64) or
// missing (arm64, riscv64: a libgcc loop). The formulas divide by one
// value all run long (2 step, m), so the reciprocal is kept for the last
// divisor.
inline std::uint64_t reciprocal(std::uint64_t divisor) {
    // floor((2^128 - 1) / divisor) - 2^64
    const u128 numerator = (static_cast<u128>(~divisor) << 64) | ~std::uint64_t{0};
    return static_cast<std::uint64_t>(numerator / divisor);
}

struct LastReciprocal {
    std::uint64_t divisor = 0;
    std::uint64_t inverse = 0;
};
inline thread_local LastReciprocal last_reciprocal;

inline std::uint64_t divide_128(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                std::uint64_t& remainder) {
    LastReciprocal& last = last_reciprocal;
    if (seldom(last.divisor != divisor)) {
        last.divisor = divisor;
        last.inverse = reciprocal(divisor);
    }
    const u128 estimate = static_cast<u128>(last.inverse) * high + ((static_cast<u128>(high) << 64) | low);
    std::uint64_t quotient = static_cast<std::uint64_t>(estimate >> 64) + 1;
    std::uint64_t rest = low - quotient * divisor;
    // One too many about half the time: corrected without a branch.
    const std::uint64_t over = std::uint64_t{0} - (rest > static_cast<std::uint64_t>(estimate) ? 1 : 0);
    quotient += over;
    rest += divisor & over;
    if (seldom(rest >= divisor)) {
        ++quotient;
        rest -= divisor;
    }
    remainder = rest;
    return quotient;
}

// The product of two significands (leading bits set), normalized: its
// high 64 bits with the leading bit set, the low ones, and the shift (0
// or 1) that took it there, by which its exponent is one lower.
struct SignificandProduct {
    std::uint64_t high;
    std::uint64_t low;
    int shift;
};
inline SignificandProduct multiply_significands(std::uint64_t a, std::uint64_t b) {
    const u128 product = static_cast<u128>(a) * b;
    SignificandProduct p{static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product), 0};
    p.shift = 1 - static_cast<int>(p.high >> 63);
    p.high = (p.high << p.shift) | ((p.low >> 63) & static_cast<std::uint64_t>(p.shift));
    p.low <<= p.shift;
    return p;
}

// The quotient of two significands (leading bits set): its 64 bits, the
// smaller dividend shifted one bit further so that it has its leading bit
// (its exponent then one lower), and in `below` where the rest lies
// against a half, as the bits below a significand would say it.
struct SignificandQuotient {
    std::uint64_t quotient;
    std::uint64_t below;
    bool smaller;
};
inline SignificandQuotient divide_significands(std::uint64_t dividend, std::uint64_t divisor) {
    SignificandQuotient q{0, 0, dividend < divisor};
    std::uint64_t remainder = 0;
    q.quotient = q.smaller ? divide_128(dividend, 0, divisor, remainder)
                           : divide_128(dividend >> 1, dividend << 63, divisor, remainder);
    if (remainder != 0) {
        const std::uint64_t rest_to_divisor = divisor - remainder;
        q.below = remainder > rest_to_divisor ? half | 1 : remainder == rest_to_divisor ? half : 1;
    }
    return q;
}

}  // namespace soft_extended_detail
