#include "main/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <cstdio>

namespace sondrik {
namespace {

constexpr char ACTIVATE[] = "activate\n";
constexpr int ANSWER_MS = 1000;
// The claim is short: a run that waits longer than this for another run's
// claim goes on without one.
constexpr int CLAIM_WAIT_MS = 5000;

}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), _name(std::move(name)) {
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::_accept);
}

QString SingleInstance::default_name() {
    // The runtime folder belongs to the user alone (mode 0700).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return QDir::tempPath() + QStringLiteral("/org.example.sondrik2-%1.socket").arg(::getuid());
    return folder + QStringLiteral("/org.example.sondrik2.socket");
}

bool SingleInstance::claim() {
    // Two runs started together must not both find no one and both listen.
    QLockFile lock(_name + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(CLAIM_WAIT_MS);

    QLocalSocket running;
    running.connectToServer(_name);
    if (running.waitForConnected(ANSWER_MS)) {
        running.write(ACTIVATE);
        running.waitForBytesWritten(ANSWER_MS);
        running.disconnectFromServer();
        return false;
    }
    // No one answers: a file left by a run that crashed would block listen().
    QLocalServer::removeServer(_name);
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server.listen(_name))
        std::fprintf(stderr, "Can't listen on %s (%s): a later start opens a second window\n",
                     qPrintable(_name), qPrintable(_server.errorString()));
    if (locked) lock.unlock();
    return true;
}

void SingleInstance::_accept() {
    while (QLocalSocket* client = _server.nextPendingConnection()) {
        // The request may come with the connection, after it, or together
        // with the other side's end.
        auto read = [this, client] {
            if (client->bytesAvailable() < static_cast<qint64>(sizeof ACTIVATE - 1)) return;
            if (client->read(sizeof ACTIVATE - 1) == ACTIVATE) emit activation_requested();
            client->abort();
        };
        connect(client, &QLocalSocket::readyRead, this, read);
        connect(client, &QLocalSocket::disconnected, this, [client, read] {
            read();
            client->deleteLater();
        });
        read();
    }
}

}  // namespace sondrik
