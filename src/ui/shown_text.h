// Text that came from the network as the window shows it: the characters
// that would hide or reorder what stands around them (bidi controls,
// zero-width characters) and control characters become visible marks such
// as ⟨U+202E⟩, so that one name cannot read as another. Everything else
// (any script, emoji) stays as it came.
#pragma once

#include <QString>

namespace sondrik {

// C0 and C1 controls, DEL, the zero-width characters and the bidi controls;
// all lie in the Basic Multilingual Plane.
inline bool hidden_in_text(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x200B && u <= 0x200F) ||
           (u >= 0x202A && u <= 0x202E) || u == 0x2060 || (u >= 0x2066 && u <= 0x2069) ||
           u == 0xFEFF;
}

// The text with each of those characters as its mark. The marks are
// ordinary text, so a text shown once shows the same again.
inline QString shown_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!hidden_in_text(c)) {
            out += c;
            continue;
        }
        out += QChar(0x27E8);
        out += QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        out += QChar(0x27E9);
    }
    return out;
}

// shown_text, ending in an ellipsis after `max_characters` characters when
// longer; a pair of surrogates is never split.
inline QString shown_text_cut(const QString& text, qsizetype max_characters) {
    QString shown = shown_text(text);
    if (shown.size() <= max_characters) return shown;
    qsizetype keep = max_characters - 1;
    if (keep > 0 && shown.at(keep - 1).isHighSurrogate()) --keep;
    shown.truncate(keep);
    return shown + QChar(0x2026);
}

}  // namespace sondrik
