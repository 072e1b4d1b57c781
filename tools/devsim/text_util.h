// Small string helpers shared by the config parser, the SSDP parser and the
// simulator's log lines.
#pragma once

#include <string>
#include <string_view>

namespace devsim {

// Strips spaces, tabs, CR and LF from both ends.
inline std::string_view trimSpace(std::string_view s) {
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t begin = s.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return {};
    const size_t end = s.find_last_not_of(kSpace);
    return s.substr(begin, end - begin + 1);
}

inline char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// True when `s` holds a byte that would break a header line or a log line.
inline bool hasControlChar(std::string_view s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

inline std::string hexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0f];
    }
    return out;
}

// Makes received text safe for one whitespace-separated field of a log line:
// anything outside printable ASCII (and the backslash itself) becomes \xNN.
inline std::string escapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hexEncode(std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
    }
    return out;
}

}  // namespace devsim
