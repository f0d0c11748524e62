// SPDX-License-Identifier: MIT
// How the prtree command shows a string it did not make (a key, an option,
// a file name) so that every message stays on one line and two different
// strings never look alike.
#ifndef PRTREE_TOOLS_SHOW_HPP
#define PRTREE_TOOLS_SHOW_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

// The length of the UTF-8 sequence at s[i] when it is well formed and
// encodes a character that can be shown (not a C1 control), else 0.
inline size_t utf8_shown_length(const std::string &s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    std::uint32_t cp;
    if (c >= 0xC2 && c < 0xE0) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c < 0xF0) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c < 0xF5) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;  // ASCII, a stray continuation byte, or never valid
    }
    if (s.size() - i < n)
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0u) != 0x80u)
            return 0;
        cp = cp << 6 | (b & 0x3Fu);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0xA0)
        return 0;
    return n;
}

// Keys come from arguments or from standard input and may hold any byte, a
// NUL included: printed as they are, two different keys could look alike,
// or be cut short. A string is shown bare only when it is not empty, does
// not start with '"', and every byte is a printable ASCII character or part
// of a printable UTF-8 one.
inline bool shows_bare(const std::string &s) {
    if (s.empty() || s[0] == '"')
        return false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c >= 0x20 && c < 0x7F ? 1 : utf8_shown_length(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// The whole string, to its last byte, in double quotes with C escapes;
// printable UTF-8 stays as it is.
inline std::string quoted(const std::string &s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c >= 0x80 ? utf8_shown_length(s, i) : 0;
        if (n > 0) {
            out.append(s, i, n);
            i += n;
            continue;
        }
        ++i;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

inline std::string shown(const std::string &s) { return shows_bare(s) ? s : quoted(s); }

// `s` shown as above, between single quotes, for a message.
inline std::string in_quotes(const std::string &s) { return "'" + shown(s) + "'"; }

}  // namespace cli

#endif  // PRTREE_TOOLS_SHOW_HPP
