#include "explorer/job.h"

#include <algorithm>
#include <sstream>

#include "domain/job_rules.h"
#include "formats/number_reader.h"
#include "study/study.h"
#include "text/quoted_text.h"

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

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool percent_decoded(const std::string& text, std::string& out, bool plus_is_blank) {
    out.clear();
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '+' && plus_is_blank) {
            out += ' ';
        } else if (text[k] != '%') {
            out += text[k];
        } else {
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
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        std::string name, value;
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

std::string take_parameters(const QueryParameters& query, const std::vector<std::string>& names,
                            const std::vector<std::string>& optional,
                            std::map<std::string, std::string>& values) {
    const auto known = [&](const std::string& name) {
        const auto is_name = [&name](const std::string& n) { return n == name; };
        return std::any_of(names.begin(), names.end(), is_name) ||
               std::any_of(optional.begin(), optional.end(), is_name);
    };
    for (const auto& [name, value] : query) {
        if (!known(name)) return "unknown parameter " + quoted(name);
        if (query.count(name) > 1) return "the parameter " + quoted(name) + " is given more than once";
        values[name] = value;
    }
    for (const std::string& name : names) {
        if (values.count(name) == 0) return "missing " + name;
    }
    return "";
}

std::string job_from(const QueryParameters& query, Parameters& p) {
    std::map<std::string, std::string> given;
    std::string wrong = take_parameters(query, {"step", "angle", "weight", "resistance", "speed"}, {}, given);
    if (!wrong.empty()) return wrong;
    double step = 0, angle = 0, weight = 0, resistance = 0, speed = 0;
    std::string error;
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, double*>>{{"step", &step},
                                                                {"angle", &angle},
                                                                {"weight", &weight},
                                                                {"resistance", &resistance},
                                                                {"speed", &speed}}) {
        if (!number_from_text(given[name], *value, error)) return std::string(name) + ": " + error;
    }
    if (const char* fault = step_fault(step)) return std::string("the step ") + fault;
    if (const char* fault = resistance_fault(resistance))
        return std::string("the value of the resistance ") + fault;
    p = typed_parameters(step, angle, weight, resistance, speed);
    return "";
}

const char* refused_field(const std::string& refusal) {
    const auto starts = [&refusal](const std::string& start) { return refusal.rfind(start, 0) == 0; };
    for (const char* name : {"step", "angle", "weight", "resistance", "speed"}) {
        if (starts(std::string(name) + ": ") || starts(std::string("missing ") + name) ||
            starts(std::string("the parameter \"") + name + "\""))
            return name;
    }
    if (starts("the step ")) return "step";
    if (starts("the value of the resistance ")) return "resistance";
    if (starts("the weight ")) return "weight";
    return nullptr;
}

std::string study_job_from(const QueryParameters& query, double smallest_step, std::size_t most_steps,
                           StudyJob& job) {
    std::map<std::string, std::string> given;
    std::string wrong = take_parameters(query, {"angle", "weight", "resistance", "speed"},
                                        {"steps", "variants", "classic"}, given);
    if (!wrong.empty()) return wrong;
    std::string error;
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, double*>>{{"angle", &job.angle},
                                                                {"weight", &job.weight},
                                                                {"resistance", &job.resistance},
                                                                {"speed", &job.speed}}) {
        if (!number_from_text(given[name], *value, error)) return std::string(name) + ": " + error;
    }
    if (const char* fault = resistance_fault(job.resistance))
        return std::string("the value of the resistance ") + fault;
    if (const char* fault = study_weight_fault(job.weight))
        return std::string("the weight ") + fault + " for the study: a body of no weight has no flight";
    if (given.count("variants") != 0) {
        if (given["variants"] != "0" && given["variants"] != "1") return "variants is 0 or 1";
        job.variants = given["variants"] == "1";
    }
    if (given.count("classic") != 0) {
        if (given["classic"] != "0" && given["classic"] != "1") return "classic is 0 or 1";
        job.classic = given["classic"] == "1";
    }
    const std::string list = given.count("steps") != 0 ? given["steps"] : std::string(default_steps);
    job.steps.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double step = 0;
        if (!number_from_text(item, step, error)) return "the step " + error;
        if (const char* fault = study_step_fault(step)) return "the step " + quoted(item) + " " + fault;
        if (step < smallest_step) {
            std::ostringstream bound;
            bound << smallest_step;
            return "the step " + quoted(item) + " is below " + bound.str() +
                   ", the smallest this server studies";
        }
        if (std::find(job.steps.begin(), job.steps.end(), step) != job.steps.end())
            return "the step " + quoted(item) + " is listed twice";
        job.steps.push_back(step);
        if (job.steps.size() > most_steps) return "more than " + std::to_string(most_steps) + " steps";
        if (comma == std::string::npos) return "";
        start = comma + 1;
    }
}
