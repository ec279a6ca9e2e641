// SPDX-License-Identifier: MIT
#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tarvex::app {

static QString RuntimeDir() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  return dir;
}

TSingleInstance::TSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name) {}

TSingleInstance::~TSingleInstance() {
  if (server_) server_->close();
}

QString TSingleInstance::SocketPath() const {
  return QDir(RuntimeDir()).filePath(name_);
}

bool TSingleInstance::Claim() {
  lock_ = std::make_unique<QLockFile>(SocketPath() + ".lock");
  // A lock left by a crashed instance is detected by its process id and
  // taken over by QLockFile itself.
  if (!lock_->tryLock(0)) {
    lock_.reset();
    return false;
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(SocketPath());  // left over from a crash
  if (server_->listen(SocketPath()))
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::ReadConnection);
  return true;
}

void TSingleInstance::ReadConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // One line: the archive name in UTF-8 (empty when the later instance
    // was started without one). It may already be buffered.
    auto take = [this, socket] {
      if (!socket->canReadLine()) return;
      const QString archive = QString::fromUtf8(socket->readLine()).chopped(1);
      socket->disconnectFromServer();
      emit ArchiveHandedOver(archive);
    };
    connect(socket, &QLocalSocket::readyRead, this, take);
    take();
  }
}

bool TSingleInstance::HandOver(const QString& archive) const {
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  if (!socket.waitForConnected(2000)) return false;
  socket.write(archive.toUtf8() + '\n');
  const bool sent = socket.waitForBytesWritten(2000);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(2000);
  return sent;
}

}  // namespace tarvex::app
