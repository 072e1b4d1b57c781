// The window in the user's language: our catalogue for the locale, with
// Qt's own (its buttons and dialogs) beside it. English, the source text,
// where we have no catalogue.
#pragma once

#include <QCoreApplication>
#include <QLocale>

namespace sondrik {

// Installs the translators for `locale` on the application; false when we
// have no catalogue for it (then Qt's own is not installed either, so that
// no window speaks two languages).
bool install_translators(QCoreApplication& app, const QLocale& locale = QLocale::system());

}  // namespace sondrik
