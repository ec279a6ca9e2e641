// SPDX-License-Identifier: MIT
// Keeps the program to one instance per user. The first instance holds a
// lock file and listens on a local socket; a later instance finds the lock
// taken, hands its archive name to the running one through the socket and
// ends without showing anything.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace tarvex::app {

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  // name: the instance name ("ruvudor"); the lock and the socket live in the
  // user's runtime directory so that other users' instances never meet ours.
  explicit TSingleInstance(const QString& name, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // True when this process is now the running instance.
  bool Claim();
  // Sends an archive name (possibly empty) to the running instance; true
  // when it was delivered.
  bool HandOver(const QString& archive) const;

  QString SocketPath() const;

 signals:
  // The running instance received a name from a later one.
  void ArchiveHandedOver(const QString& archive);

 private:
  void ReadConnection();

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace tarvex::app
