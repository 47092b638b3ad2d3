#pragma once

#include <string>
#include <string_view>

// A field of a CSV record as RFC 4180 has it: as it is, or in double
// quotes, each quote doubled, where it holds a comma, a quote or a line
// end. The one CSV quoter of the tools.
inline std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + "\"";
}
