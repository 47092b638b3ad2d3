#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Outside text as it goes into a message: in double quotes, bytes that do
// not print (and the quote and backslash) shown as \xNN, cut after
// `longest` characters with "..." when it goes on (a path the user must
// find is given whole).
inline std::string quoted(std::string_view text, std::size_t longest = 40) {
    std::string q = "\"";
    for (std::size_t k = 0; k < text.size() && k < longest; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            q.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            (void)std::snprintf(hex, sizeof hex, "\\x%02x", c);  // always fits
            q += hex;
        }
    }
    if (text.size() > longest) q += "...";
    return q + "\"";
}
