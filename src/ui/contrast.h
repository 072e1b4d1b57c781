// Contrast between two colours as the accessibility guidelines measure it
// (WCAG 2: relative luminance, 1 : 1 to 21 : 1), and a colour made readable.
#pragma once

#include <QColor>
#include <QPalette>

namespace sondrik {

// The guidelines' minimum for text, and for focus indicators and other
// parts of controls.
inline constexpr double TEXT_CONTRAST = 4.5;
inline constexpr double CONTROL_CONTRAST = 3.0;

double relative_luminance(const QColor& color);
double contrast_ratio(const QColor& a, const QColor& b);

// `color`, or the nearest colour on the way from it to `toward` that has at
// least `minimum` contrast against `background` (`toward` itself when none
// nearer has). For a theme's grey placeholders that read too faintly.
QColor readable_on(const QColor& color, const QColor& background, const QColor& toward,
                   double minimum = TEXT_CONTRAST);

// The colour an entry's example text is drawn in: the theme's placeholder
// colour, made readable on the entry; a theme that gives none of its own
// (its placeholder colour is its text colour) gets a grey between its text
// and its entries' background.
QColor placeholder_color(const QPalette& palette);

}  // namespace sondrik
