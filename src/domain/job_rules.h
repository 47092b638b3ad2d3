#pragma once

#include <cmath>

// The rules a job's numbers keep wherever they come from: the program's
// dialogue, trajectory-study's command line and the explorer's requests
// (and so, through its refusals, the page). Each says what is wrong, in
// words that follow the number's name ("the step must not be 0"), or
// nullptr where the number keeps the rule. How a tool names the number,
// and what it does then (the dialogue asks again), is its own.

// A step of 1 or more is refused as the program's prompt says; a step of
// 0 would hold the closed-form flights at the launch point.
inline const char* step_fault(double step) {
    if (step >= 1) return "must be less than 1";
    if (step == 0) return "must not be 0";
    return nullptr;
}

inline const char* resistance_fault(double resistance) {
    return resistance >= 1 ? "must be less than 1" : nullptr;
}

// The study's own rules besides the program's: its steps go forward in
// time, and a body of no weight has no flight to study (the resistance
// over the weight is no number).
inline const char* study_step_fault(double step) {
    if (const char* fault = step_fault(step); fault != nullptr && step != 0) return fault;
    if (!(step > 0) || !std::isfinite(step)) return "must be above 0";
    return nullptr;
}

inline const char* study_weight_fault(double weight) { return weight == 0 ? "must not be 0" : nullptr; }
