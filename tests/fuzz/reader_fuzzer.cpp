// libFuzzer target: arbitrary bytes as the dialogue's standard input.
// The reader must never crash or hang; each number it accepts must be what
// an independent recogniser of the grammar finds at the same place; and the
// dialogue must end with five acceptable numbers or at the end of input.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "formats/number_reader.h"
#include "frontend/dialogue.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "reader_fuzzer: %s\n", what);
    std::abort();
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct Expected {
    bool number;
    std::size_t length;  // of the text the reader takes
};

// The grammar, written again from its description: sign, digits with at
// most one full stop (at least one digit), then an exponent if an e or E
// follows: e, sign, at least one digit. A failure takes the rest of the
// word.
Expected recognise(const std::string& s, std::size_t at) {
    std::size_t p = at;
    auto rest_of_word = [&s, at]() {
        std::size_t e = at;
        while (e < s.size() && !space(s[e])) ++e;
        return Expected{false, e - at};
    };
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    std::size_t mantissa_digits = 0;
    while (p < s.size() && digit(s[p])) ++p, ++mantissa_digits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && digit(s[p])) ++p, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return rest_of_word();
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
        std::size_t exponent_digits = 0;
        while (p < s.size() && digit(s[p])) ++p, ++exponent_digits;
        if (exponent_digits == 0) return rest_of_word();
    }
    return {true, p - at};
}

void check_reader(const std::string& input) {
    std::istringstream in(input);
    std::size_t at = 0;  // where the independent recogniser stands
    for (;;) {
        while (at < input.size() && space(input[at])) ++at;
        const ReadResult r = read_number(in);
        if (r.outcome == ReadOutcome::end_of_input) {
            if (at != input.size()) fail("end of input reported before the end");
            return;
        }
        Expected e = recognise(input, at);
        const std::string number_text = input.substr(at, e.length);
        const bool too_large = e.number && std::isinf(std::strtod(number_text.c_str(), nullptr));
        if (too_large) {
            // A failure like any other: the rest of the word goes with it.
            while (at + e.length < input.size() && !space(input[at + e.length])) ++e.length;
        }
        if (r.length != e.length || r.text != input.substr(at, std::min(e.length, kept_text_length))) {
            fail("the reader took other text than the grammar");
        }
        at += e.length;
        if (e.number) {
            const double value = std::strtod(number_text.c_str(), nullptr);
            if (too_large != (r.outcome == ReadOutcome::too_large)) fail("too large misjudged");
            if (r.outcome == ReadOutcome::number &&
                !(r.value == value && std::signbit(r.value) == std::signbit(value))) {
                fail("a number read with the wrong value");
            }
            if (r.outcome == ReadOutcome::not_a_number) fail("a number taken for no number");
        } else if (r.outcome != ReadOutcome::not_a_number) {
            fail("no number taken for a number");
        }
        if (r.outcome != ReadOutcome::number) {
            // As the dialogue does: the rest of the line goes.
            drop_rest_of_line(in);
            while (at < input.size() && input[at] != '\n') ++at;
            if (at < input.size()) ++at;
        }
    }
}

void check_dialogue(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const auto p = run_dialogue(in, out, ErrorSink{"trajectory", &err});
    if (p) {
        if (!(p->step < 1) || p->step == 0 || !(p->r < 1)) fail("a bound let through");
    } else if (in.peek() != std::char_traits<char>::eof()) {
        fail("the dialogue gave up before the end of input");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    check_reader(input);
    check_dialogue(input);
    return 0;
}
