// Stands in for the user's browser in tests: registered as the URL handler
// for http and https, it keeps the URLs the program asks to open.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace sondrik::testing {

class BrowserRecorder : public QObject {
    Q_OBJECT
  public:
    BrowserRecorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "record");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "record");
    }
    ~BrowserRecorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> opened;

  public slots:
    void record(const QUrl& url) { opened << url; }
};

}  // namespace sondrik::testing
