/*
 * Reduces a Host value to a bare lowercase name, then accepts it as an address literal, a
 * localhost name or a listed name; nothing here does a DNS lookup.
 */
#include "explorer/host_check.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string text) {
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool is_ip_literal(const std::string& name) {
    // Sixteen bytes hold an IPv6 address, the larger of the two; only the parse result is used.
    unsigned char address[16];
    return ::inet_pton(AF_INET, name.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, name.c_str(), address) == 1;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string host_name_of(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(1, close - 1);
    }
    // "localhost:8080" gives "localhost", while a bare "::1" comes back whole and still parses as
    // IPv6.
    const std::size_t colon = host.find(':');
    // More than one colon and no brackets: not a name with a port.
    if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos)
        return host.substr(0, colon);
    return host;
}

bool host_allowed(const std::string& host, const std::vector<std::string>& allowed_names) {
    std::string name = lower(host_name_of(host));
    if (ends_with(name, ".")) name.pop_back();  // the absolute form of a name
    // Reached by "", ":8080" and ".", so an empty entry in the list cannot match them.
    if (name.empty()) return false;
    if (is_ip_literal(name)) return true;
    // The leading dot keeps "notlocalhost" from passing.
    if (name == "localhost" || ends_with(name, ".localhost")) return true;
    return std::any_of(allowed_names.begin(), allowed_names.end(),
                       [&name](const std::string& allowed) { return lower(allowed) == name; });
}
