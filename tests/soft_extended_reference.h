#pragma once

// What the exact extended arithmetic (models/soft_extended.h) is held
// against: the x87 unit itself, where there is one. The operands are
// drawn from a 64-bit Mersenne Twister by its raw bits alone, so that the
// same seed gives the same operands on every processor, and a processor
// without the unit can check its results against the unit's, recorded on
// one that has it.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "models/soft_extended.h"

enum class Operation : std::uint8_t {
    add,
    subtract,
    multiply,
    divide,
    from_double,
    to_double,
    from_int,
    less,
    equal
};
inline constexpr int operation_count = 9;

inline const char* operation_name(Operation op) {
    static const char* const names[] = {"+",         "-",        "*", "/", "from double",
                                        "to double", "from int", "<", "=="};
    return names[static_cast<int>(op)];
}

// One operation's operands. Conversions read `a` alone: from_double its
// bits as a double, from_int its low 32 bits as an int.
struct Operands {
    Operation op;
    SoftExtended a;
    SoftExtended b;
};

// A result as ten bytes: an extended value's bits, a double's bits, or a
// comparison's truth in the significand.
struct Result {
    std::uint64_t significand = 0;
    std::uint16_t sign_exponent = 0;
    bool operator==(const Result& o) const {
        return significand == o.significand && sign_exponent == o.sign_exponent;
    }
};

inline Result result_of(SoftExtended v) { return {v.significand(), v.sign_exponent()}; }
inline Result result_of(double v) {
    Result r;
    std::memcpy(&r.significand, &v, sizeof v);
    return r;
}
inline Result result_of(bool v) { return {v ? 1u : 0u, 0}; }

inline double double_of_bits(std::uint64_t bits) {
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The exact arithmetic's result.
inline Result soft_result(const Operands& o) {
    switch (o.op) {
        case Operation::add:
            return result_of(soft_add(o.a, o.b));
        case Operation::subtract:
            return result_of(soft_subtract(o.a, o.b));
        case Operation::multiply:
            return result_of(soft_multiply(o.a, o.b));
        case Operation::divide:
            return result_of(soft_divide(o.a, o.b));
        case Operation::from_double:
            return result_of(SoftExtended::from_double(double_of_bits(o.a.significand())));
        case Operation::to_double:
            return result_of(o.a.to_double());
        case Operation::from_int:
            return result_of(SoftExtended::from_int(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(o.a.significand()))));
        case Operation::less:
            return result_of(soft_less(o.a, o.b));
        case Operation::equal:
            return result_of(soft_equal(o.a, o.b));
    }
    return {};
}

// Two results are the same, but for which NaN an operation on two NaNs
// gives: the unit's choice there depends on which operand its instruction
// takes as the destination, which a compiler picks. (No NaN's sign or
// payload reaches a file: a NaN is written "nan".)
inline bool same_result(const Operands& o, const Result& soft, const Result& expected) {
    if (soft == expected) return true;
    if (o.op == Operation::to_double || o.op == Operation::less || o.op == Operation::equal) return false;
    const SoftExtended s = SoftExtended::from_bits(soft.significand, soft.sign_exponent);
    const SoftExtended e = SoftExtended::from_bits(expected.significand, expected.sign_exponent);
    return o.a.is_nan() && o.b.is_nan() && s.is_nan() && e.is_nan();
}

inline std::string describe(const SoftExtended& v) {
    char text[64];
    (void)std::snprintf(text, sizeof text, "%04x:%016llx", v.sign_exponent(),
                        static_cast<unsigned long long>(v.significand()));
    return text;
}
inline std::string describe(const Result& r) {
    return describe(SoftExtended::from_bits(r.significand, r.sign_exponent));
}
inline std::string describe(const Operands& o) {
    return std::string(operation_name(o.op)) + " " + describe(o.a) + " " + describe(o.b);
}

// --- Operands ----------------------------------------------------------

// A significand of one of the shapes that reach a rounding's edges: all
// bits random; few bits set (exact results and ties); runs of ones or of
// zeros at the end (results that round across a power of two).
// cppcheck-suppress constParameter ; a draw changes the engine
inline std::uint64_t random_significand(std::mt19937_64& rng) {
    const std::uint64_t bits = rng();
    const std::uint64_t shape = rng() % 8;
    const std::uint64_t count = rng() % 64;
    const std::uint64_t lead = std::uint64_t{1} << 63;
    switch (shape) {
        case 0:
            return lead | (bits & 0xffff000000000000u);  // 16 bits
        case 1:
            return lead | (bits & 0xfffffffff8000000u);  // 37 bits
        case 2:
            return lead | (bits & 0xfffffffffffff800u);  // a double's 53
        case 3:
            return lead | bits | ((std::uint64_t{1} << count) - 1);  // ones at the end
        case 4:
            return lead | (bits << count);  // zeros at the end
        case 5:
            return ~std::uint64_t{0} << count;  // ones, then zeros
        default:
            return lead | bits;
    }
}

// A biased exponent: anywhere; near the middle (the exponents a flight's
// formulas reach); near the denormals and near overflow.
inline int random_exponent(std::mt19937_64& rng) {
    const std::uint64_t where = rng() % 8;
    const std::uint64_t draw = rng();
    switch (where) {
        case 0:
            return static_cast<int>(draw % 0x7ffe) + 1;
        case 1:
            return 1 + static_cast<int>(draw % 80);  // just above the denormals
        case 2:
            return 0x7ffe - static_cast<int>(draw % 80);  // just below overflow
        case 3:
            return soft_extended_detail::bias + static_cast<int>(draw % 4200) - 2100;  // double's range
        default:
            return soft_extended_detail::bias + static_cast<int>(draw % 140) - 70;
    }
}

inline SoftExtended random_extended(std::mt19937_64& rng) {
    const bool negative = (rng() & 1) != 0;
    const std::uint16_t sign = negative ? 0x8000 : 0;
    const std::uint64_t kind = rng() % 64;
    if (kind == 0) return SoftExtended::from_bits(0, sign);                                // zero
    if (kind == 1) return SoftExtended::from_bits(std::uint64_t{1} << 63, sign | 0x7fff);  // infinity
    if (kind == 2) {
        // A NaN, quiet or signalling.
        const std::uint64_t payload = (rng() | 1) & ~(std::uint64_t{1} << 63);
        return SoftExtended::from_bits((std::uint64_t{1} << 63) | payload, sign | 0x7fff);
    }
    // (Each draw its own statement: the order in which a call's arguments
    // are evaluated differs between compilers and processors.)
    const std::uint64_t significand = random_significand(rng);
    if (kind == 3) {
        // A denormal.
        const std::uint64_t shift = 1 + rng() % 63;
        return SoftExtended::from_bits(significand >> shift, sign);
    }
    const int exponent = random_exponent(rng);
    return SoftExtended::from_bits(significand, static_cast<std::uint16_t>(sign | exponent));
}

// A second operand close to the first, where an operation's edges are:
// the same exponent or a few apart (cancellation, ties of a sum), or its
// significand's neighbour.
inline SoftExtended random_partner(std::mt19937_64& rng, const SoftExtended& a) {
    const std::uint64_t how = rng() % 4;
    if (how == 0 || a.biased_exponent() == 0 || a.biased_exponent() == 0x7fff) return random_extended(rng);
    const std::uint16_t sign = (rng() & 1) != 0 ? 0x8000 : 0;
    int exponent = a.biased_exponent() - static_cast<int>(rng() % 70);
    if (how == 1) exponent = a.biased_exponent();
    if (exponent < 1) exponent = 1;
    std::uint64_t significand = random_significand(rng);
    const std::uint64_t neighbour = rng() % 5;
    if (how == 3) significand = a.significand() + neighbour - 2;
    significand |= std::uint64_t{1} << 63;
    return SoftExtended::from_bits(significand, static_cast<std::uint16_t>(sign | exponent));
}

// cppcheck-suppress constParameter ; a draw changes the engine
inline double random_double(std::mt19937_64& rng) {
    const std::uint64_t kind = rng() % 8;
    std::uint64_t bits = rng();
    if (kind == 0) bits &= 0x800fffffffffffffu;  // subnormal or zero
    if (kind == 1) bits |= 0x7ff0000000000000u;  // infinity or NaN
    if (kind == 2) bits &= 0x8000000000000000u;  // zero
    return double_of_bits(bits);
}

inline Operands random_operands(std::mt19937_64& rng) {
    Operands o;
    o.op = static_cast<Operation>(rng() % operation_count);
    if (o.op == Operation::from_double) {
        const double d = random_double(rng);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        o.a = SoftExtended::from_bits(bits, 0);
        return o;
    }
    if (o.op == Operation::from_int) {
        const std::uint64_t k = rng();
        const std::uint32_t edge[] = {0u, 1u, 0x80000000u, 0x7fffffffu, 0xffffffffu};
        o.a =
            SoftExtended::from_bits(k % 4 == 0 ? edge[(k >> 8) % 5] : static_cast<std::uint32_t>(k >> 32), 0);
        return o;
    }
    o.a = random_extended(rng);
    if (o.op == Operation::to_double) {
        // Most of them where doubles are: their edges, subnormals, overflow.
        if (rng() % 4 != 0 && o.a.biased_exponent() != 0 && o.a.biased_exponent() != 0x7fff) {
            const int exponent = soft_extended_detail::bias + static_cast<int>(rng() % 2300) - 1150;
            o.a = SoftExtended::from_bits(
                o.a.significand(), static_cast<std::uint16_t>((o.a.sign_exponent() & 0x8000) | exponent));
        }
        return o;
    }
    o.b = random_partner(rng, o.a);
    if (rng() % 2 == 0) std::swap(o.a, o.b);
    return o;
}

// --- The unit itself -----------------------------------------------------

#if defined(__x86_64__) && __LDBL_MANT_DIG__ == 64
inline constexpr bool x87_available = true;

inline long double long_double_of(const SoftExtended& v) {
    long double x = 0;
    unsigned char bytes[sizeof x] = {};
    const std::uint64_t s = v.significand();
    const std::uint16_t e = v.sign_exponent();
    std::memcpy(bytes, &s, 8);
    std::memcpy(bytes + 8, &e, 2);
    std::memcpy(&x, bytes, sizeof x);
    return x;
}

inline Result result_of_long_double(long double x) {
    unsigned char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    Result r;
    std::memcpy(&r.significand, bytes, 8);
    std::memcpy(&r.sign_exponent, bytes + 8, 2);
    return r;
}

// The unit's result, each operation one instruction on values it loads
// from memory (volatile, so that none is folded or kept aside).
inline Result x87_result(const Operands& o) {
    volatile long double a = long_double_of(o.a);
    volatile long double b = long_double_of(o.b);
    switch (o.op) {
        case Operation::add:
            return result_of_long_double(a + b);
        case Operation::subtract:
            return result_of_long_double(a - b);
        case Operation::multiply:
            return result_of_long_double(a * b);
        case Operation::divide:
            return result_of_long_double(a / b);
        case Operation::from_double: {
            volatile double d = double_of_bits(o.a.significand());
            return result_of_long_double(static_cast<long double>(d));
        }
        case Operation::to_double: {
            volatile double d = static_cast<double>(a);
            return result_of(static_cast<double>(d));
        }
        case Operation::from_int: {
            volatile std::int32_t i =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(o.a.significand()));
            return result_of_long_double(static_cast<long double>(i));
        }
        case Operation::less:
            return result_of(a < b);
        case Operation::equal:
            return result_of(a == b);
    }
    return {};
}
#else
inline constexpr bool x87_available = false;
#endif
