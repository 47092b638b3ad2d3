/*
 * Splits a Host header into name and port and decides from the text alone, with no lookup, whether
 * the name is one this server answers to. All three public functions rest on split_host for the
 * syntax. host_allowed then normalises the name and tries IP literals, localhost names and the
 * operator's list in turn.
 */
#include "explorer/host_check.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

std::string lower(std::string text) {
    // Taken as unsigned char, since std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool is_ip_literal(const std::string& name) {
    // Room for an IPv6 address, the larger of the two; only whether it parses matters.
    unsigned char address[16];
    return ::inet_pton(AF_INET, name.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, name.c_str(), address) == 1;
}

bool ends_with(const std::string& text, const std::string& end) {
    // The size is compared first, as the subtraction would wrap for a shorter text.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// RFC 3986's reg-name: unreserved characters, sub-delims and %-escapes.
bool is_registered_name(const std::string& name) {
    for (std::size_t k = 0; k < name.size(); ++k) {
        const char c = name[k];
        const bool unreserved =
            std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
        const bool sub_delim = std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
        if (c == '%') {
            // Both digits must lie within the name: "%41" passes and "%4" is refused.
            if (k + 2 >= name.size() || !is_hex_digit(name[k + 1]) || !is_hex_digit(name[k + 2]))
                return false;
            k += 2;
        } else if (!unreserved && !sub_delim) {
            return false;
        }
    }
    return true;
}

// An empty port passes, so "localhost:" is well formed.
bool is_port(std::string_view port) { return std::all_of(port.begin(), port.end(), is_digit); }

// The uri-host of a well-formed Host, or false.
bool split_host(const std::string& host, std::string& name) {
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return false;
        const std::string_view rest = std::string_view(host).substr(close + 1);
        // For "[::1]:8080" the rest is ":8080" and the name "::1".
        if (!rest.empty() && (rest.front() != ':' || !is_port(rest.substr(1)))) return false;
        name = host.substr(1, close - 1);
        unsigned char address[16];
        return ::inet_pton(AF_INET6, name.c_str(), address) == 1;
    }
    // Splitting at the first colon refuses an IPv6 address without brackets: "::1" leaves ":1",
    // which is no port.
    const std::size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != std::string::npos && !is_port(std::string_view(host).substr(colon + 1))) return false;
    return !name.empty() && is_registered_name(name);
}

}  // namespace

bool host_well_formed(const std::string& host) {
    std::string name;
    return split_host(host, name);
}

std::string host_name_of(const std::string& host) {
    std::string name;
    return split_host(host, name) ? name : host;
}

bool host_allowed(const std::string& host, const std::vector<std::string>& allowed_names) {
    std::string raw_name;
    if (!split_host(host, raw_name)) return false;
    std::string name = lower(raw_name);
    // One dot only: "localhost." becomes "localhost", and "." becomes empty and is refused next.
    if (ends_with(name, ".")) name.pop_back();  // the absolute form of a name
    if (name.empty()) return false;
    if (is_ip_literal(name)) return true;
    // The leading dot in the suffix keeps out names such as "notlocalhost".
    if (name == "localhost" || ends_with(name, ".localhost")) return true;
    return std::any_of(allowed_names.begin(), allowed_names.end(),
                       [&name](const std::string& allowed) { return lower(allowed) == name; });
}
