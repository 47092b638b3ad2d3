/*
 * Turns the text after a request's "?" into checked numbers for a flight or a study, or into a
 * Refusal that says what is wrong. query_from_text splits and decodes the text into a multimap;
 * job_from and study_job_from pass that through take_parameters for the names, numbers_of for the
 * texts and validate for the job's rules, and return at the first fault. No state is kept between
 * calls: results go straight into the caller's objects, and what those hold after a refusal
 * differs from function to function.
 */
#include "explorer/job.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "domain/job.h"
#include "formats/number_reader.h"
#include "study/study.h"
#include "text/quoted_text.h"

// The reader's outcome picks one of three results: a number, a number too large, or "not a number"
// for whatever else it reports. The command line's numeric options come through here too, so a
// change of the words or of the accepted form reaches both.
bool number_from_text(const std::string& text, double& value, std::string& error) {
    const ReadOutcome read = read_whole_number(text, value);
    if (read == ReadOutcome::too_large) {
        error = quoted(text) + " is too large: the largest number is about 1.8e308";
        return false;
    }
    if (read != ReadOutcome::number) {
        error = quoted(text) + " is not a number";
        // A decimal comma is the usual slip: say what the point is.
        if (text.find(',') != std::string::npos) error += " (the decimal point is a full stop: 0.1, not 0,1)";
        return false;
    }
    return true;
}

namespace {

// Gives -1 for a character that is no hexadecimal digit, which percent_decoded tests for; 'c'
// gives 2 + 10 = 12.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// `out` is cleared before `text` is read, so the two must be different strings. After a false
// return `out` holds what was decoded before the broken escape.
bool percent_decoded(const std::string& text, std::string& out, bool plus_is_blank) {
    out.clear();
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '+' && plus_is_blank) {
            out += ' ';
        } else if (text[k] != '%') {
            out += text[k];
        } else {
            // Both digits must lie inside the text: for "%4" k + 2 is 2, the size is 2 as well,
            // and high becomes -1. A bad high makes low -1 without reading on, so the one test of
            // low covers both. "%2C" gives 2 * 16 + 12 = 44, a comma.
            const int high = k + 2 < text.size() ? hex_digit(text[k + 1]) : -1;
            const int low = high >= 0 ? hex_digit(text[k + 2]) : -1;
            if (low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            k += 2;
        }
    }
    return true;
}

std::string query_from_text(const std::string& text, QueryParameters& query) {
    query.clear();
    std::size_t start = 0;
    // For the last piece find gives npos, min turns that into the size, and start becomes size +
    // 1, which ends the loop. Equality is let in for an empty text or a trailing "&"; the empty
    // piece it yields is skipped, like the one inside "&&".
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        std::string name, value;
        // Splitting comes before decoding, so an escaped "&" or "=" is plain data: "a=1%3D2" gives
        // the value "1=2". With no "=" in the piece, equals is npos and substr takes all of it as
        // the name, for the refusal below to quote.
        if (!percent_decoded(piece.substr(0, equals), name, true) ||
            (equals != std::string::npos && !percent_decoded(piece.substr(equals + 1), value, true)))
            return "a broken %-escape in " + quoted(piece);
        if (equals == std::string::npos) return "the parameter " + quoted(name) + " has no value";
        if (piece.find('=', equals + 1) != std::string::npos)
            return "the value of " + quoted(name) + " holds a second \"=\"";
        query.emplace(name, value);
    }
    return "";
}

namespace {

// The job's number a parameter's name is, as a refusal names it; null for
// any other name.
const char* field_named(const std::string& name) {
    const auto* const found = std::find_if(std::begin(job_fields), std::end(job_fields),
                                           [&name](JobField field) { return name == field_name(field); });
    // The pointer comes from field_name, not from `name`: a Refusal keeps only the pointer, and
    // the request's own string may be gone when it is read.
    return found == std::end(job_fields) ? nullptr : field_name(*found);
}

// A number that breaks the job's rules, in the dialogue's words; only the
// study weighs a body, and says why.
Refusal fault_refusal(const JobFault& fault) {
    std::string words = std::string(field_words(fault.field)) + " " + fault.rule;
    if (fault.field == JobField::weight) words += " for the study: a body of no weight has no flight";
    return {words, field_name(fault.field)};
}

// The numbers `fields` of `given`, each the whole text of a number.
Refusal numbers_of(std::map<std::string, std::string>& given,
                   std::initializer_list<std::pair<JobField, double*>> fields) {
    // The order of `fields` decides which bad number is reported first, and the numbers before it
    // are already stored by then. The names must have passed take_parameters, since given[name]
    // would quietly add an empty text for a missing one.
    for (const auto& [field, value] : fields) {
        const char* const name = field_name(field);
        if (std::string error; !number_from_text(given[name], *value, error))
            return {std::string(name) + ": " + error, name};
    }
    return {};
}

}  // namespace

Refusal take_parameters(const QueryParameters& query, const std::vector<std::string>& names,
                        const std::vector<std::string>& optional,
                        std::map<std::string, std::string>& values) {
    const auto known = [&](const std::string& name) {
        const auto is_name = [&name](const std::string& n) { return n == name; };
        return std::any_of(names.begin(), names.end(), is_name) ||
               std::any_of(optional.begin(), optional.end(), is_name);
    };
    // The multimap runs in order of name, so which fault is reported first does not depend on the
    // order of different names in the request. An unknown name is refused as unknown even when it
    // is repeated.
    for (const auto& [name, value] : query) {
        if (!known(name)) return "unknown parameter " + quoted(name);
        if (query.count(name) > 1)
            return {"the parameter " + quoted(name) + " is given more than once", field_named(name)};
        values[name] = value;
    }
    for (const std::string& name : names) {
        // Looks in `values`, not in `query`, so a name the caller had already put there would
        // count as given; the callers here start with an empty map.
        if (values.count(name) == 0) return {"missing " + name, field_named(name)};
    }
    return {};
}

Refusal job_from(const QueryParameters& query, Parameters& p) {
    std::map<std::string, std::string> given;
    if (Refusal wrong = take_parameters(query, {"step", "angle", "weight", "resistance", "speed"}, {}, given);
        wrong.refused())
        return wrong;
    Job job;
    Launch& l = job.launch;
    if (Refusal wrong = numbers_of(given, {{JobField::step, &job.step},
                                           {JobField::angle, &l.angle},
                                           {JobField::weight, &l.weight},
                                           {JobField::resistance, &l.resistance},
                                           {JobField::speed, &l.speed}});
        wrong.refused())
        return wrong;
    if (const auto fault = validate(job, JobRules::flights)) return fault_refusal(*fault);
    // Written only once every check has passed, so a refusal leaves the caller's `p` as it was.
    p = parameters_of(job);
    return {};
}

// Unlike job_from, this fills the caller's `job` as it goes, so after a refusal it may be half
// changed and must not be used. The flags `variants` and `classic` keep the values they came with
// when the request leaves them out.
Refusal study_job_from(const QueryParameters& query, double smallest_step, std::size_t most_steps,
                       StudyJob& job) {
    std::map<std::string, std::string> given;
    if (Refusal wrong = take_parameters(query, {"angle", "weight", "resistance", "speed"},
                                        {"steps", "variants", "classic"}, given);
        wrong.refused())
        return wrong;
    Launch& l = job.launch;
    if (Refusal wrong = numbers_of(given, {{JobField::angle, &l.angle},
                                           {JobField::weight, &l.weight},
                                           {JobField::resistance, &l.resistance},
                                           {JobField::speed, &l.speed}});
        wrong.refused())
        return wrong;
    if (const auto fault = validate(l, JobRules::study)) return fault_refusal(*fault);
    if (given.count("variants") != 0) {
        if (given["variants"] != "0" && given["variants"] != "1") return "variants is 0 or 1";
        job.variants = given["variants"] == "1";
    }
    if (given.count("classic") != 0) {
        if (given["classic"] != "0" && given["classic"] != "1") return "classic is 0 or 1";
        job.classic = given["classic"] == "1";
    }
    const std::string list = given.count("steps") != 0 ? given["steps"] : std::string(default_steps);
    const char* const step = field_name(JobField::step);
    job.steps.clear();
    std::size_t start = 0;
    // Takes "0.1,0.01" apart as "0.1", then, from start 4 with no comma left, "0.01". An empty
    // item, as after a trailing comma, goes to number_from_text like the others.
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double value = 0;
        if (std::string error; !number_from_text(item, value, error)) return {"the step " + error, step};
        if (const char* fault = fault_of(JobField::step, value, JobRules::study))
            return {"the step " + quoted(item) + " " + fault, step};
        if (value < smallest_step) {
            // A stream keeps a small bound readable: 1e-7 prints as 1e-07, where std::to_string
            // would give 0.000000.
            std::ostringstream bound;
            bound << smallest_step;
            return {"the step " + quoted(item) + " is below " + bound.str() +
                        ", the smallest this server studies",
                    step};
        }
        // Compares the numbers, not their texts, so "0.1,0.10" is a repeat.
        if (std::find(job.steps.begin(), job.steps.end(), value) != job.steps.end())
            return {"the step " + quoted(item) + " is listed twice", step};
        job.steps.push_back(value);
        // Tested after each step is added, so an overlong list is left at the first step too many:
        // with most_steps 3, at the fourth.
        if (job.steps.size() > most_steps) return "more than " + std::to_string(most_steps) + " steps";
        if (comma == std::string::npos) return {};
        start = comma + 1;
    }
}
