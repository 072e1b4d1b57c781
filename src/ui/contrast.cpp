/*
 * Measures how far two colours stand apart and moves a colour toward another until it reads well
 * on its background. A palette's colours go through placeholder_color to readable_on, which
 * flattens any transparency first and then tries mixed steps, each judged by contrast_ratio.
 */
#include "ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace sondrik {
namespace {

// Undoes the sRGB curve of one channel, given as 0 to 1, because luminance is a weighted sum of
// linear light.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& a, const QColor& b, double t) {
    auto channel = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(static_cast<float>(channel(a.redF(), b.redF())),
                            static_cast<float>(channel(a.greenF(), b.greenF())),
                            static_cast<float>(channel(a.blueF(), b.blueF())));
}

// Over the background: what a half-transparent colour looks like drawn there.
QColor opaque(const QColor& color, const QColor& background) {
    return mix(background, QColor(color.red(), color.green(), color.blue()), color.alphaF());
}

}  // namespace

double relative_luminance(const QColor& color) {
    const QColor c = color.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    // The lighter colour goes on top, so the order of a and b does not matter. Black and white
    // give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable_on(const QColor& color, const QColor& background, const QColor& toward,
                   double minimum) {
    const QColor start = opaque(color, background);
    const QColor end = opaque(toward, background);
    if (contrast_ratio(start, background) >= minimum) return start;
    // Contrast grows along the way for the colours of a theme: a plain
    // search for the first step that has enough.
    for (int step = 1; step <= 20; ++step) {
        const QColor candidate = mix(start, end, step / 20.0);
        if (contrast_ratio(candidate, background) >= minimum) return candidate;
    }
    return end;
}

QColor placeholder_color(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    QColor placeholder = palette.color(QPalette::PlaceholderText);
    // Black text on white starts at mid grey, about 4.0 : 1, and readable_on darkens it by two
    // steps to about 4.8 : 1.
    if (placeholder == text) placeholder = mix(base, text, 0.5);
    return readable_on(placeholder, base, text);
}

}  // namespace sondrik
