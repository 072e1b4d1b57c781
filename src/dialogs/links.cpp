#include "dialogs/links.h"

#include <QDesktopServices>
#include <QUrl>
#include <cstdio>

namespace sondrik {

bool is_web_link(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool open_web_link(const QString& link) {
    if (!is_web_link(link)) {
        std::printf("Can't open this link: %s is not a web address.\n",
                    link.simplified().toUtf8().constData());
        std::fflush(stdout);
        return false;
    }
    return QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
}

}  // namespace sondrik
