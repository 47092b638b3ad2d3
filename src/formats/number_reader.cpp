#include "formats/number_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// What has been read so far: its first characters and its length.
struct Taken {
    std::string text;
    std::size_t length = 0;
};

// Moves the next character into `taken` when `accept` says it belongs.
template <class Accept>
bool take(std::istream& in, Taken& taken, Accept accept) {
    const int c = in.peek();
    if (c == std::char_traits<char>::eof() || !accept(c)) return false;
    in.get();
    if (taken.text.size() < kept_text_length) taken.text.push_back(static_cast<char>(c));
    ++taken.length;
    return true;
}

// The digits of a number as 0.DIGITS x 10^exponent. A double is rounded
// correctly from its first 767 significant digits and whether any digit
// after them is not zero, so more are counted but not kept.
constexpr std::size_t kept_digits = 800;
constexpr std::int64_t exponent_limit = 1'000'000'000;  // far beyond any double, far within int64

struct Decimal {
    char digits[kept_digits];
    std::size_t count = 0;
    bool nonzero_beyond = false;  // a digit that was not kept is not zero
    std::int64_t exponent = 0;

    void add_significant(int c) {
        if (count < kept_digits) {
            digits[count++] = static_cast<char>(c);
        } else if (c != '0') {
            nonzero_beyond = true;
        }
    }
};

std::int64_t saturated(std::int64_t v) {
    return v > exponent_limit ? exponent_limit : v < -exponent_limit ? -exponent_limit : v;
}

// The digits of the whole part (`whole`) or of the fraction, into `d`.
void take_mantissa_digits(std::istream& in, Taken& taken, Decimal& d, bool whole, std::size_t& n) {
    for (;;) {
        const int c = in.peek();
        if (!take(in, taken, is_digit)) return;
        ++n;
        const bool leading_zero = d.count == 0 && c == '0';
        if (whole) {
            if (!leading_zero) {
                d.add_significant(c);
                d.exponent = saturated(d.exponent + 1);
            }
        } else if (leading_zero) {
            d.exponent = saturated(d.exponent - 1);
        } else {
            d.add_significant(c);
        }
    }
}

ReadResult fail(std::istream& in, ReadOutcome outcome, Taken taken) {
    while (take(in, taken, [](int c) { return !is_space(c); })) {
    }
    return {outcome, 0.0, std::move(taken.text), taken.length};
}

// strtod on the canonical text -0.DIGITS[1]e<exponent>, which it reads the
// same way in the "C" locale the program runs in.
double value_of(bool negative, const Decimal& d) {
    if (d.count == 0) return negative ? -0.0 : 0.0;
    char text[kept_digits + 40];
    std::size_t n = 0;
    if (negative) text[n++] = '-';
    text[n++] = '0';
    text[n++] = '.';
    for (std::size_t k = 0; k < d.count; ++k) text[n++] = d.digits[k];
    // A nonzero digit past the kept ones breaks what would look like a tie.
    if (d.nonzero_beyond) text[n++] = '1';
    (void)std::snprintf(text + n, sizeof text - n, "e%lld", static_cast<long long>(d.exponent));  // fits
    return std::strtod(text, nullptr);
}

}  // namespace

ReadResult read_number(std::istream& in) {
    while (is_space(in.peek())) in.get();
    Taken taken;
    if (in.peek() == std::char_traits<char>::eof()) return {ReadOutcome::end_of_input, 0.0, "", 0};

    const bool negative = in.peek() == '-';
    take(in, taken, [](int c) { return c == '+' || c == '-'; });
    Decimal d;
    std::size_t digits = 0;
    take_mantissa_digits(in, taken, d, true, digits);
    if (take(in, taken, [](int c) { return c == '.'; })) take_mantissa_digits(in, taken, d, false, digits);
    if (digits == 0) return fail(in, ReadOutcome::not_a_number, std::move(taken));
    if (take(in, taken, [](int c) { return c == 'e' || c == 'E'; })) {
        const bool negative_exponent = in.peek() == '-';
        take(in, taken, [](int c) { return c == '+' || c == '-'; });
        std::int64_t exponent = 0;
        std::size_t exponent_digits = 0;
        for (int c = in.peek(); take(in, taken, is_digit); c = in.peek()) {
            ++exponent_digits;
            exponent = saturated(exponent * 10 + (c - '0'));
        }
        if (exponent_digits == 0) return fail(in, ReadOutcome::not_a_number, std::move(taken));
        d.exponent = saturated(d.exponent + (negative_exponent ? -exponent : exponent));
    }

    // Underflow to zero or a subnormal is a number like any other; only
    // overflow is refused.
    const double value = value_of(negative, d);
    if (std::isinf(value)) return fail(in, ReadOutcome::too_large, std::move(taken));
    return {ReadOutcome::number, value, std::move(taken.text), taken.length};
}

void drop_rest_of_line(std::istream& in) {
    for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
    }
}

ReadOutcome read_whole_number(const std::string& text, double& value) {
    std::istringstream in(text);
    const ReadResult r = read_number(in);
    if (r.outcome == ReadOutcome::number && in.peek() != std::char_traits<char>::eof())
        return ReadOutcome::not_a_number;
    if (r.outcome == ReadOutcome::number) value = r.value;
    return r.outcome;
}
