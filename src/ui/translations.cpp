/*
 * Loads a translator for the program's own texts and, only once that has succeeded, one for Qt's.
 * Both are children of the application, which deletes them when it goes; one that fails to load is
 * deleted at once.
 */
#include "ui/translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace sondrik {

bool install_translators(QCoreApplication& app, const QLocale& locale) {
    auto* own = new QTranslator(&app);
    // Built into the program.
    if (!own->load(locale, QStringLiteral("sondrik2"), QStringLiteral("_"),
                   QStringLiteral(":/i18n"))) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return true;
}

}  // namespace sondrik
