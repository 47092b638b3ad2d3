/*
 * Hashes a text made of the version, the digits, the path and the parameters into a tag, and looks
 * for such a tag in a request's header. Whatever else comes to change an answer's bytes must go
 * into that text, or caches would go on serving the old answer.
 */
#include "explorer/etag.h"

#include <cstdint>
#include <cstdio>

#include "cli/gnu_options.h"

namespace {

// FNV-1a over the bytes: small and fast; the key holds no secret, and a
// collision would need two jobs of one path to meet in 64 bits.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

std::string answer_etag(const std::string& path, const QueryParameters& query, int exponent_digits) {
    std::string key =
        version_text("trajectory-explorer") + "digits " + std::to_string(exponent_digits) + "\n" + path;
    for (const auto& [name, value] : query) {  // in the order of the names
        double number = 0;
        std::string not_a_number;
        key += '\n' + name + '=';
        if (number_from_text(value, number, not_a_number)) {
            // Seventeen significant digits tell any two doubles apart, and equal ones print alike:
            // "0.10" and "0.1" both become 0.10000000000000001.
            char exact[32];
            (void)std::snprintf(exact, sizeof exact, "%.17g", number);
            key += exact;
        } else {
            key += value;
        }
    }
    char tag[24];
    (void)std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(fnv1a(key)));
    return tag;
}

bool etag_matches(const std::string& if_none_match, const std::string& etag) {
    std::size_t start = 0;
    while (start < if_none_match.size()) {
        std::size_t end = if_none_match.find(',', start);
        if (end == std::string::npos) end = if_none_match.size();
        std::string one = if_none_match.substr(start, end - start);
        start = end + 1;
        const std::size_t first = one.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        one = one.substr(first, one.find_last_not_of(" \t") - first + 1);
        // A weak form of the tag counts as a match too, since If-None-Match is compared weakly.
        if (one == "*" || one == etag || one == "W/" + etag) return true;
    }
    return false;
}
