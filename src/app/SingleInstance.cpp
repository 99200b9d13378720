/*
 * Keeps one running copy per user and folder. The constructor only builds the lock and socket
 * paths. Acquire either takes the lock and listens, or sends a show request to the copy holding it
 * and returns false. The running copy emits ActivationRequested for each request that starts with
 * show.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {
constexpr const char kShowRequest[] = "show\n";
}

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent) {
  QString base = folder;
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  // The user id keeps two users on one folder, such as the temp path, from sharing a lock or a
  // socket.
  const QString id = name + QLatin1Char('-') + QString::number(getuid());
  lockPath_ = base + QLatin1Char('/') + id + QStringLiteral(".lock");
  socketPath_ = base + QLatin1Char('/') + id + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

bool SingleInstance::Acquire() {
  lock_ = std::make_unique<QLockFile>(lockPath_);
  lock_->setStaleLockTime(0);  // a crashed copy's lock is judged by its process id
  if (!lock_->tryLock(0)) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // Each wait is capped at one second. If the running copy does not answer in time, the request
    // is lost, but false is returned all the same.
    if (socket.waitForConnected(1000)) {
      socket.write(kShowRequest);
      socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
    }
    lock_.reset();
    return false;
  }
  // Without this, listen fails when a crashed copy has left its socket file behind.
  QLocalServer::removeServer(socketPath_);  // a crashed copy's socket
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        const QByteArray request = s->readAll();
        if (request.startsWith("show")) emit ActivationRequested();
        s->disconnectFromServer();
      });
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    }
  });
  server_->listen(socketPath_);
  return true;
}
