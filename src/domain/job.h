#pragma once

#include <cmath>
#include <optional>

#include "models/parameters.h"

// A job as it is typed, wherever it comes from: the program's dialogue,
// trajectory-study's command line, the explorer's requests (and so the
// page) and the Python module. Its rules are kept here once; how a tool
// names a number in its words, and what it does with a refusal (the
// dialogue asks again, the study ends with status 2, the explorer answers
// 400 and names the field), is its own.

// The launch: angle in degrees, weight, resistance and speed.
struct Launch {
    double angle = 0;
    double weight = 0;
    double resistance = 0;
    double speed = 0;
};

// A flight's job: the launch, flown at one step.
struct Job {
    double step = 0;
    Launch launch;
};

// The parameter set the models read, as the dialogue makes it.
inline Parameters parameters_at(const Launch& launch, double step) {
    return typed_parameters(step, launch.angle, launch.weight, launch.resistance, launch.speed);
}
inline Parameters parameters_of(const Job& job) { return parameters_at(job.launch, job.step); }

// The numbers of a job, in the order the dialogue asks for them.
enum class JobField { step, angle, weight, resistance, speed };

// The field's name as a request and the page spell it.
inline const char* field_name(JobField field) {
    switch (field) {
        case JobField::step:
            return "step";
        case JobField::angle:
            return "angle";
        case JobField::weight:
            return "weight";
        case JobField::resistance:
            return "resistance";
        case JobField::speed:
            return "speed";
    }
    return "";
}

// Every field, in that order.
inline constexpr JobField job_fields[] = {JobField::step, JobField::angle, JobField::weight,
                                          JobField::resistance, JobField::speed};

// The field as the dialogue's words name it, before a rule's words: "the
// step", "the value of the resistance".
inline const char* field_words(JobField field) {
    switch (field) {
        case JobField::step:
            return "the step";
        case JobField::angle:
            return "the angle";
        case JobField::weight:
            return "the weight";
        case JobField::resistance:
            return "the value of the resistance";
        case JobField::speed:
            return "the speed";
    }
    return "";
}

// Whose rules a job keeps: the program's, for its four flights, or the
// study's, which adds two: its steps go forward in time, and a body of no
// weight has no flight to study (the resistance over the weight is no
// number).
enum class JobRules { flights, study };

// What is wrong with one number of a job, in words that follow the
// number's name ("the step must not be 0"), or nullptr where it keeps the
// rules. A step of 1 or more is refused as the program's prompt says; a
// step of 0 would hold the closed-form flights at the launch point.
inline const char* fault_of(JobField field, double value, JobRules rules) {
    switch (field) {
        case JobField::step:
            if (value >= 1) return "must be less than 1";
            if (rules == JobRules::flights) return value == 0 ? "must not be 0" : nullptr;
            return value > 0 && std::isfinite(value) ? nullptr : "must be above 0";
        case JobField::weight:
            return rules == JobRules::study && value == 0 ? "must not be 0" : nullptr;
        case JobField::resistance:
            return value >= 1 ? "must be less than 1" : nullptr;
        case JobField::angle:
        case JobField::speed:
            break;
    }
    return nullptr;
}

// A number that breaks the rules, and the rule's words.
struct JobFault {
    JobField field;
    const char* rule;
};

// The first number of the launch, in the dialogue's order, that breaks
// `rules`; none when it keeps them.
inline std::optional<JobFault> validate(const Launch& launch, JobRules rules) {
    for (const auto& [field, value] :
         {std::pair{JobField::angle, launch.angle}, std::pair{JobField::weight, launch.weight},
          std::pair{JobField::resistance, launch.resistance}, std::pair{JobField::speed, launch.speed}}) {
        if (const char* rule = fault_of(field, value, rules)) return JobFault{field, rule};
    }
    return std::nullopt;
}

inline std::optional<JobFault> validate(const Job& job, JobRules rules) {
    if (const char* rule = fault_of(JobField::step, job.step, rules)) return JobFault{JobField::step, rule};
    return validate(job.launch, rules);
}
