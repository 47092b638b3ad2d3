/*
 * Produces number text through std::to_chars, then widens the exponent where it has fewer digits
 * than asked for.
 */
#include "frontend/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

char* write_number(char* out, double v, int min_exponent_digits) {
    // Caught first so that a not-a-number with its sign bit set comes out without a minus.
    if (std::isnan(v)) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    char text[max_number_text + 8];
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    char* end = result.ptr;
    char* e = static_cast<char*>(std::memchr(text, 'e', static_cast<std::size_t>(end - text)));
    if (e == nullptr) {
        const auto n = static_cast<std::size_t>(end - text);
        std::memcpy(out, text, n);
        return out + n;
    }
    // "d.ddddde+XX": copy up to the exponent's sign, then pad its digits.
    const char* digits = e + 2;
    const auto head = static_cast<std::size_t>(digits - text);
    std::memcpy(out, text, head);
    out += head;
    // For 1e-07 with a minimum of 3, `digits` holds 07, so one zero goes in to give 1e-007; 1e-100
    // gets none.
    for (auto n = end - digits; n < min_exponent_digits; ++n) *out++ = '0';
    const auto tail = static_cast<std::size_t>(end - digits);
    std::memcpy(out, digits, tail);
    return out + tail;
}

int exponent_digits_from_environment() {
    const char* setting = std::getenv("PRINTF_EXPONENT_DIGITS");
    if (setting != nullptr && setting[0] >= '0' && setting[0] <= '2') return 2;
    return 3;
}
