/*
 * Puts the fixed security headers in front of an answer's own, then adds the caching and retry
 * headers that depend on what the answer already holds, so it is to run once, after the status and
 * the answer's own headers are set.
 */
#include "explorer/answer_headers.h"

#include <algorithm>

void add_common_headers(HttpAnswer& a) {
    a.headers.insert(
        a.headers.begin(),
        {{"Content-Security-Policy",
          "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src "
          "'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
         {"X-Content-Type-Options", "nosniff"},
         {"Referrer-Policy", "no-referrer"}});
    const bool has_caching = std::any_of(a.headers.begin(), a.headers.end(),
                                         [](const auto& h) { return h.first == "Cache-Control"; });
    if (!has_caching) a.headers.emplace_back("Cache-Control", "no-store");
    if (a.status == 503) a.headers.emplace_back("Retry-After", "1");
}
