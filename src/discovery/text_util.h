// Small text helpers the parsers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sondrik {

// The text without the white space around it: spaces, tabs, CR and LF, the
// characters that both header lines and XML count as white space.
inline std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A name as it reads: the white space around it dropped and each run of
// white space inside it (line breaks and tabs included) made one space. An
// XML pretty-printer puts a name between a line break and indentation,
// which are the document's layout, not the name.
inline std::string name_as_read(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (const char c : text) {
        if (space.find(c) != std::string_view::npos) {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

// ASCII letters compared without their case; other bytes as they are.
inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace sondrik
