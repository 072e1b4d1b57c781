// The window tests' own list of characters that must never reach the screen
// as they are: controls, and those that hide or reorder the text around them.
#pragma once

#include <QString>

namespace sondrik::testing {

// A character that hides or reorders the text around it, or a control.
inline bool has_hidden(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x200B && u <= 0x200F) ||
            (u >= 0x202A && u <= 0x202E) || u == 0x2060 || (u >= 0x2066 && u <= 0x2069) ||
            u == 0xFEFF)
            return true;
    }
    return false;
}

}  // namespace sondrik::testing
