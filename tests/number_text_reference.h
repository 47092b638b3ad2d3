#pragma once

// What the number text must be, from std::to_chars itself, and the values
// that are hard to get right: the fast number text is checked against this.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formats/number_text.h"

inline std::string reference_text(double v, int exponent_digits) {
    if (std::isnan(v)) return "nan";
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    std::string s(text, r.ptr);
    const auto e = s.find('e');
    if (e != std::string::npos) {
        const std::size_t digits = s.size() - (e + 2);
        if (digits < static_cast<std::size_t>(exponent_digits))
            s.insert(e + 2, exponent_digits - digits, '0');
    }
    return s;
}

inline std::string fast_text(double v, int exponent_digits) {
    char buffer[max_number_text];
    return {buffer, write_number(buffer, v, exponent_digits)};
}

inline double from_bits(std::uint64_t bits) {
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Ties at the sixth digit, neighbours of powers of ten and of the values
// that round up to them, the fixed/exponential border, and the extremes.
inline std::vector<double> boundary_values() {
    std::vector<double> values;
    auto around = [&values](double v) {
        values.push_back(v);
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, std::numeric_limits<double>::infinity()));
    };
    for (int p = -330; p <= 310; ++p) {
        const double ten = std::pow(10.0, p);
        around(ten);
        around(9.999995 * ten);
        around(9.999994999 * ten);
        around(1.000005 * ten);
        around(1.234565 * ten);
    }
    // Dyadic values with seven significant digits ending in 5: exact ties.
    for (int j = 64; j < 640; ++j) {
        for (int p = -20; p <= 20; ++p) values.push_back(std::ldexp(j / 64.0, p) * 1.0);
    }
    for (double tie :
         {100000.5, 123456.5, 123457.5, 999999.5, 1234565.0, 1234575.0, 99999950.0, 12345650.0}) {
        for (int p = 0; p <= 12; ++p) around(tie * std::pow(10.0, p));
    }
    around(0.0001);
    around(0.0000999999);
    around(0.00009999995);
    around(std::numeric_limits<double>::max());
    around(std::numeric_limits<double>::min());
    around(std::numeric_limits<double>::denorm_min());
    values.push_back(std::numeric_limits<double>::infinity());
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    values.push_back(0.0);
    for (std::size_t k = 0, n = values.size(); k < n; ++k) values.push_back(-values[k]);
    return values;
}

// Random doubles of three kinds: any bit pattern; a random significand
// with an exponent where most trajectory numbers live; and the double
// nearest to a random seven-digit decimal that ends in 5, a near-tie.
inline double random_value(std::mt19937_64& rng) {
    const std::uint64_t bits = rng();
    switch (bits % 3) {
        case 0:
            return from_bits(rng());
        case 1: {
            const std::uint64_t exponent = 1023 - 80 + (rng() % 190);
            return from_bits((bits & 0x800fffffffffffffULL) | (exponent << 52));
        }
        default: {
            const double digits = static_cast<double>(1000000 + (rng() % 900000) * 10 + 5);
            const int p = static_cast<int>(rng() % 60) - 35;
            return digits * std::pow(10.0, p);
        }
    }
}
