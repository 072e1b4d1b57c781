#include "dialogs/links.h"

#include <QDesktopServices>
#include <QUrl>
#include <cstdio>

#include "discovery/list_export.h"

namespace sondrik {

bool is_web_link(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool open_web_link(const QString& link) {
    if (!is_web_link(link)) {
        // The link came from a device: no control sequence of its own
        // reaches the terminal.
        std::printf("Can't open this link: %s is not a web address.\n",
                    visible_text(link.toStdString()).c_str());
        std::fflush(stdout);
        return false;
    }
    return QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
}

}  // namespace sondrik
