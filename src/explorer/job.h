#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "domain/job.h"
#include "study/figures.h"

// The numbers of a request, checked as the program's dialogue checks
// them, with its words. A request's query is a list of NAME=VALUE.
using QueryParameters = std::multimap<std::string, std::string>;

// What is wrong with a request, in words a person reads, and the job's
// number it is about ("step", "angle", "weight", "resistance", "speed"),
// so that a page can show the words beside that field; `field` is null
// for a refusal of anything else. No words: nothing is wrong.
struct Refusal {
    std::string words;
    const char* field = nullptr;

    Refusal() = default;
    // Plain words convert: a refusal of anything but a number.
    // cppcheck-suppress noExplicitConstructor
    Refusal(std::string refusal_words,
            const char* refused_field = nullptr)  // NOLINT(google-explicit-constructor)
        : words(std::move(refusal_words)), field(refused_field) {}
    // cppcheck-suppress noExplicitConstructor
    Refusal(const char* refusal_words) : words(refusal_words) {}  // NOLINT(google-explicit-constructor)
    bool refused() const { return !words.empty(); }
};

// `text` with its %-escapes decoded (and "+" as a blank, as a query has
// it); false for a broken escape.
bool percent_decoded(const std::string& text, std::string& out, bool plus_is_blank);

// The query of a request (the text after "?") as its parameters: pieces
// NAME=VALUE between "&", each percent-decoded ("+" a blank). A piece
// without "=", or with a second one in its value, is an error, and so is
// a broken "%" escape; a repeat is kept, for take_parameters to refuse.
// Returns an empty text, or what is wrong.
std::string query_from_text(const std::string& text, QueryParameters& query);

// One number of a request: the whole text a number in the dialogue's form.
// On failure returns false with `error` in the tools' words.
bool number_from_text(const std::string& text, double& value, std::string& error);

// Takes exactly the parameters `names` from `query` (each once; a missing,
// repeated or unknown one is an error) into `values`, in the order of
// `names`; `optional` names may be left out (their values untouched).
Refusal take_parameters(const QueryParameters& query, const std::vector<std::string>& names,
                        const std::vector<std::string>& optional, std::map<std::string, std::string>& values);

// The five numbers of a job (step, angle, weight, resistance, speed), with
// the program's rules.
Refusal job_from(const QueryParameters& query, Parameters& p);

// A study's job: its four numbers (angle, weight, resistance, speed) with
// the study's rules, its steps (a comma-separated list, each at least
// `smallest_step`; the tool's list when not given) and whether the
// variants and the classic integrators are wanted.
Refusal study_job_from(const QueryParameters& query, double smallest_step, std::size_t most_steps,
                       StudyJob& job);
