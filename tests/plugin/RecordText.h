// How the stand-ins write texts into their records: in double quotes, with CR, LF, tab, quote,
// backslash and every other byte outside printable ASCII escaped, so that a record shows each byte.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kestrand::standin {

inline std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

}  // namespace kestrand::standin
