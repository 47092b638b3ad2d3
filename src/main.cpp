#include <iostream>

#include "frontend/dialogue.h"
#include "frontend/run_sequence.h"

int main() {
    const auto parameters = run_dialogue(std::cin, std::cout, std::cerr);
    if (!parameters) return 1;
    return run_sequence(*parameters, std::cout, std::cerr) ? 0 : 1;
}
