// One window per user: the first run listens on a local socket in the user's
// runtime folder; a later run asks it to bring its window to the front and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace sondrik {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // name: the local socket's path; by default one per user.
    explicit SingleInstance(QString name = default_name(), QObject* parent = nullptr);

    // True when this process is the one instance and now listens for later
    // runs; false when a running instance answered and was asked to come to
    // the front. A socket file left by a run that ended without removing it
    // is replaced.
    bool claim();

    static QString default_name();

  signals:
    // A later run asked for the window.
    void activation_requested();

  private:
    void _accept();

    QString _name;
    QLocalServer _server;
};

}  // namespace sondrik
