// What the command line's tests look for in the bytes a program wrote:
// anything that would act on a terminal or hide text there.
#pragma once

#include <string>
#include <vector>

namespace sondrik::testing {

// Where the output holds a byte or character that must not reach a
// terminal raw: a C0 control but LF (and the CR of a CR LF where `crlf`),
// DEL, a C1 control, a bidi control or a zero-width character; empty when
// there is none.
inline std::string hidden_in(const std::string& out, bool crlf) {
    const std::vector<std::string> marks{
        "\xe2\x80\x8b", "\xe2\x80\x8c", "\xe2\x80\x8d", "\xe2\x80\x8e",
        "\xe2\x80\x8f", "\xe2\x80\xaa", "\xe2\x80\xab", "\xe2\x80\xac",
        "\xe2\x80\xad", "\xe2\x80\xae", "\xe2\x81\xa0", "\xe2\x81\xa6",
        "\xe2\x81\xa7", "\xe2\x81\xa8", "\xe2\x81\xa9", "\xef\xbb\xbf"};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        const bool line_end = c == '\n' || (crlf && out.compare(i, 2, "\r\n") == 0);
        const bool c1 = c == 0xc2 && i + 1 < out.size() &&
                        (static_cast<unsigned char>(out[i + 1]) & 0xe0) == 0x80;
        if ((c < 0x20 && !line_end) || c == 0x7f || c1)
            return "byte " + std::to_string(c) + " at " + std::to_string(i) + ": " +
                   out.substr(i > 40 ? i - 40 : 0, 80);
        for (const std::string& mark : marks)
            if (out.compare(i, mark.size(), mark) == 0)
                return "a bidi or zero-width mark at " + std::to_string(i);
    }
    return "";
}

}  // namespace sondrik::testing
