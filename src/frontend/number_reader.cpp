#include "frontend/number_reader.h"

#include <cmath>
#include <cstdlib>

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Moves the next character into `text` when `accept` says it belongs.
template <class Accept>
bool take(std::istream& in, std::string& text, Accept accept) {
    const int c = in.peek();
    if (c == std::char_traits<char>::eof() || !accept(c)) return false;
    text.push_back(static_cast<char>(in.get()));
    return true;
}

std::size_t take_digits(std::istream& in, std::string& text) {
    std::size_t n = 0;
    while (take(in, text, is_digit)) ++n;
    return n;
}

ReadResult fail(std::istream& in, ReadOutcome outcome, std::string text) {
    while (take(in, text, [](int c) { return !is_space(c); })) {
    }
    return {outcome, 0.0, std::move(text)};
}

}  // namespace

ReadResult read_number(std::istream& in) {
    while (is_space(in.peek())) in.get();
    std::string text;
    if (in.peek() == std::char_traits<char>::eof()) return {ReadOutcome::end_of_input, 0.0, text};

    take(in, text, [](int c) { return c == '+' || c == '-'; });
    std::size_t digits = take_digits(in, text);
    if (take(in, text, [](int c) { return c == '.'; })) digits += take_digits(in, text);
    if (digits == 0) return fail(in, ReadOutcome::not_a_number, std::move(text));
    if (take(in, text, [](int c) { return c == 'e' || c == 'E'; })) {
        take(in, text, [](int c) { return c == '+' || c == '-'; });
        if (take_digits(in, text) == 0) return fail(in, ReadOutcome::not_a_number, std::move(text));
    }

    // The text is now plain decimal, which strtod reads the same way in the
    // "C" locale the program runs in. Underflow to zero or a subnormal is a
    // number like any other; only overflow is refused.
    const double value = std::strtod(text.c_str(), nullptr);
    if (std::isinf(value)) return fail(in, ReadOutcome::too_large, std::move(text));
    return {ReadOutcome::number, value, std::move(text)};
}

void drop_rest_of_line(std::istream& in) {
    for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
    }
}
