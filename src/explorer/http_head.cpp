/*
 * Builds an answer's head as one string by appending to the caller's buffer, choosing the framing
 * field from the answer's body, its source and the request's context.
 */
#include "explorer/http_head.h"

#include <boost/beast/http/status.hpp>
#include <charconv>
#include <cstddef>

namespace {

void append_number(std::string& to, std::size_t n) {
    char digits[24];
    // No failure to check: a 64-bit size has at most 20 digits. No terminator is written, so the
    // end pointer bounds the append.
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    to.append(digits, end);
}

void append_length(std::string& to, std::size_t n) {
    to += "Content-Length: ";
    append_number(to, n);
    to += "\r\n";
}

}  // namespace

void form_head(std::string& to, const HttpAnswer& a, const HeadContext& context) {
    to.assign(context.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
    append_number(to, static_cast<std::size_t>(a.status));
    to += ' ';
    const auto reason =
        boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(a.status));
    to.append(reason.data(), reason.size());
    to += "\r\n";
    for (const auto& [name, value] : a.headers) {
        to += name;
        to += ": ";
        to += value;
        to += "\r\n";
    }
    // A HEAD says what its GET would: the chunking, or the length where it
    // is known (given, or the body at hand).
    const bool head_has_length =
        context.head_request && !a.body.empty() && a.status >= 200 && a.status != 304;
    if (a.source && (context.head_request || !context.bodiless)) {
        to += "Transfer-Encoding: chunked\r\n";
    } else if (context.head_request && a.head_length) {
        append_length(to, *a.head_length);
    } else if (!context.bodiless || head_has_length) {
        append_length(to, a.body.size());
    }
    // Only a departure from the version's default is stated: 1.0 closes unless told otherwise, 1.1
    // stays open.
    if (context.version == 10 && context.keep_alive) to += "Connection: keep-alive\r\n";
    if (context.version != 10 && !context.keep_alive) to += "Connection: close\r\n";
    to += "\r\n";
}
