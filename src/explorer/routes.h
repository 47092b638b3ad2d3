#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "explorer/api.h"

// The explorer's routes, each spelled here once: the dispatcher finds a
// request's route here, refuses its job before any work by the route's
// own rule, computes its answer by the route's own function; --help lists
// them in this order, and a test holds the manual to them.
struct Route {
    // The path; for a download the folder its file's name follows.
    const char* path;
    enum Kind { answer, download } kind;
    const char* query;  // as --help shows it after the path
    const char* note;   // a word on it for --help; "" for none
    // The refusal before any work (flights_refusal, ...); none where any
    // query is answered.
    Refusal (*refusal)(const QueryParameters& query, int& status, Reckoning& cost);
    // The answer (for an `answer` route).
    Answer (*compute)(const QueryParameters& query, int exponent_digits, const std::atomic<bool>* stop);
    // The name a browser saves the answer as; none where it is shown.
    const char* attachment;
    const char* content_type;  // a HEAD's, before the answer is at hand
};

extern const Route routes[];
extern const std::size_t route_count;

// The route of a decoded path: the answer of that path, else the download
// whose folder it is in; none for a path of no route.
const Route* route_of(const std::string& path);

// The routes as --help lists them, a line each.
std::string routes_help();
