/*
 * Reduces a request to one canonical text key, hashes that key into a quoted tag, and looks for
 * the tag in a client's If-None-Match list. Each parameter passes through canonical_list first and
 * is_default second, so a default is recognised however its number was spelt. The key and the tag
 * are separate steps, so a caller already holding the key can hash it directly.
 */
#include "explorer/etag.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

#include "cli/gnu_options.h"
#include "study/study.h"

namespace {

// A value as the number it is, or as it came where it is none.
std::string canonical_value(const std::string& value) {
    double number = 0;
    std::string not_a_number;
    if (!number_from_text(value, number, not_a_number)) return value;
    // 17 significant digits tell any two doubles apart, so "0.10" and "0.1" both become
    // 0.10000000000000001 while different numbers keep different texts. The longest such text,
    // sign and three-digit exponent included, is 24 characters.
    char exact[32];
    (void)std::snprintf(exact, sizeof exact, "%.17g", number);
    return exact;
}

// A list ("steps=0.1,0.01") with each item as the number it is.
std::string canonical_list(const std::string& value) {
    std::string list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        // For the last item `comma` is npos, and the huge count left by the subtraction makes
        // substr take the rest.
        list += canonical_value(value.substr(start, comma - start));
        if (comma == std::string::npos) return list;
        list += ',';
        start = comma + 1;
    }
}

// A parameter given as its default says nothing the job without it does
// not: "variants=0", "classic=0", the default steps.
bool is_default(const std::string& name, const std::string& canonical) {
    if (name == "variants" || name == "classic") return canonical == "0";
    static const std::string default_list = canonical_list(default_steps);
    return name == "steps" && canonical == default_list;
}

}  // namespace

std::string answer_key(const std::string& path, const QueryParameters& query, int exponent_digits) {
    std::string key =
        version_text("trajectory-explorer") + "digits " + std::to_string(exponent_digits) + "\n" + path;
    for (const auto& [name, value] : query) {  // in the order of the names
        const std::string canonical = canonical_list(value);
        if (is_default(name, canonical)) continue;
        key += '\n';
        key += name;
        key += '=';
        key += canonical;
    }
    return key;
}

std::string answer_etag(const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The loop below reads 16 bytes of the digest, hence the check on the length.
    if (EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length < 16)
        throw std::runtime_error("SHA-256 is not to be had from libcrypto");
    static const char hex[] = "0123456789abcdef";
    std::string tag = "\"";
    for (int k = 0; k < 16; ++k) {
        // High half first: the byte 0xa7 gives "a7", and 16 bytes give 32 digits.
        tag += hex[digest[k] >> 4];
        tag += hex[digest[k] & 15];
    }
    return tag + '"';
}

std::string answer_etag(const std::string& path, const QueryParameters& query, int exponent_digits) {
    return answer_etag(answer_key(path, query, exponent_digits));
}

bool etag_matches(const std::string& if_none_match, const std::string& etag) {
    std::size_t start = 0;
    while (start < if_none_match.size()) {
        std::size_t end = if_none_match.find(',', start);
        if (end == std::string::npos) end = if_none_match.size();
        std::string one = if_none_match.substr(start, end - start);
        // Past the comma, or past the end after the last item, which ends the loop.
        start = end + 1;
        const std::size_t first = one.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        one = one.substr(first, one.find_last_not_of(" \t") - first + 1);
        if (one == "*" || one == etag || one == "W/" + etag) return true;
    }
    return false;
}
