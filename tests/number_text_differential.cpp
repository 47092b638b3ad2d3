// The long run of the number-text check: `number_text_differential COUNT
// [SEED]` compares COUNT random values (and all boundary values) with
// std::to_chars and prints how many it checked. Exit status 1 on the first
// difference.
#include <cstdio>
#include <cstdlib>

#include "number_text_reference.h"

int main(int argc, char** argv) {
    const long long count = argc > 1 ? std::atoll(argv[1]) : 10000000;
    std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
    long long checked = 0;
    auto check = [&checked](double v, int digits) {
        const std::string fast = fast_text(v, digits);
        const std::string expected = reference_text(v, digits);
        ++checked;
        if (fast == expected) return true;
        std::printf("difference at %a: \"%s\", expected \"%s\"\n", v, fast.c_str(), expected.c_str());
        return false;
    };
    for (const double v : boundary_values()) {
        if (!check(v, 2) || !check(v, 3)) return 1;
    }
    for (long long k = 0; k < count; ++k) {
        if (!check(random_value(rng), 3)) return 1;
    }
    std::printf("%lld values checked, no difference\n", checked);
    return 0;
}
