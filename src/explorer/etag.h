#pragma once

#include <string>

#include "explorer/job.h"

// Every answer of /api and /files is a function of the program's version,
// its number form (PRINTF_EXPONENT_DIGITS) and the job alone, so it can
// carry a strong ETag made of those, and any HTTP cache may keep it: a
// reverse proxy in front of one server then serves a whole school.

// What the answer at `path` to `query` is a function of, as text: the
// version, the number form, the path and the parameters in the order of
// their names, numbers taken as the numbers they are ("0.10" and "0.1"
// are one job), each number of a list too ("steps=0.10,0.01"), and a
// parameter given as its default ("variants=0") left out. Two jobs have
// one key only when they are one job: the key of the answers kept.
std::string answer_key(const std::string& path, const QueryParameters& query, int exponent_digits);

// The ETag of that answer: the first 128 bits of the key's SHA-256, in
// hex, quoted as the header carries it. No one finds two jobs of one tag.
std::string answer_etag(const std::string& key);
std::string answer_etag(const std::string& path, const QueryParameters& query, int exponent_digits);

// Whether an If-None-Match header (a list of ETags, weak ones among them,
// or "*") names `etag`.
bool etag_matches(const std::string& if_none_match, const std::string& etag);
