// libFuzzer target: arbitrary 64-bit patterns as doubles. The text must be
// std::to_chars's (general, precision 6) with the exponent rule, and read
// back it must give the value rounded to six significant digits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../number_text_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, data, size < 8 ? size : 8);
    const double v = from_bits(bits);
    for (const int digits : {2, 3}) {
        const std::string text = fast_text(v, digits);
        if (text != reference_text(v, digits)) {
            std::fprintf(stderr, "%a: \"%s\", to_chars gives \"%s\"\n", v, text.c_str(),
                         reference_text(v, digits).c_str());
            std::abort();
        }
        if (std::isnan(v)) continue;
        // The value rounded to six significant digits, as a double.
        char rounded[64];
        std::snprintf(rounded, sizeof rounded, "%.5e", v);
        const double back = std::strtod(text.c_str(), nullptr);
        const double expected = std::strtod(rounded, nullptr);
        if (!(back == expected && std::signbit(back) == std::signbit(expected))) {
            std::fprintf(stderr, "%a: \"%s\" reads back as %a, not %a\n", v, text.c_str(), back, expected);
            std::abort();
        }
    }
    return 0;
}
