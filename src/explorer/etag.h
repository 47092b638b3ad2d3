#pragma once

#include <string>

#include "explorer/job.h"

// Every answer of /api and /files is a function of the program's version,
// its number form (PRINTF_EXPONENT_DIGITS) and the job alone, so it can
// carry a strong ETag made of those, and any HTTP cache may keep it: a
// reverse proxy in front of one server then serves a whole school.

// The ETag of the answer at `path` to `query`: numbers taken as the
// numbers they are ("0.10" and "0.1" are one job), the parameters in the
// order of their names. Quoted, as the header carries it.
std::string answer_etag(const std::string& path, const QueryParameters& query, int exponent_digits);

// Whether an If-None-Match header (a list of ETags, weak ones among them,
// or "*") names `etag`.
bool etag_matches(const std::string& if_none_match, const std::string& etag);
