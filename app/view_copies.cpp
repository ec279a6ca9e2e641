// SPDX-License-Identifier: MIT
#include "view_copies.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace tarvex::app {

namespace {

constexpr char kPrefix[] = "tarvex-view-";

// The folder's descriptor, opened without following a link; -1 when the
// name is not a folder of this user's.
int OpenOwnFolder(const QString& path) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TViewCopies::TViewCopies(QString tempDir) : tempDir_(std::move(tempDir)) {}

TViewCopies::~TViewCopies() {
  // The copies belong to this run of the program.
  if (!root_.isEmpty()) RemoveViewCopies(root_);
  if (lock_ >= 0) ::close(lock_);
}

QString TViewCopies::Root() {
  if (!root_.isEmpty()) return root_;
  // The folder is made and locked under a name the sweep passes over, and
  // only then takes its own: the sweep never sees it unlocked.
  const QString name = kPrefix + QString("XXXXXX");
  QByteArray draft = QFile::encodeName(QDir(tempDir_).filePath("." + name));
  if (!::mkdtemp(draft.data())) return {};
  const QString made = QFile::decodeName(draft);
  const QString path = QFileInfo(made).dir().filePath(QFileInfo(made).fileName().mid(1));
  const int fd = OpenOwnFolder(made);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::renameat2(AT_FDCWD, draft.constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                  RENAME_NOREPLACE) != 0) {
    if (fd >= 0) ::close(fd);
    ::rmdir(draft.constData());
    return {};
  }
  lock_ = fd;
  root_ = path;
  return root_;
}

void RemoveViewCopies(const QString& root) {
  // The copies are read-only, and so may their folders be (a folder entry's
  // attributes): make them writable again for the removal.
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!it.fileInfo().isSymLink())
      QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ExeOwner);
  }
  QDir(root).removeRecursively();
}

int SweepStaleViewCopies(const QString& tempDir) {
  int removed = 0;
  const QStringList names = QDir(tempDir).entryList(
      {kPrefix + QString("*")}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    const QString path = QDir(tempDir).filePath(name);
    const int fd = OpenOwnFolder(path);
    if (fd < 0) continue;
    // A running window holds its folder's lock; the lock is kept here until
    // the folder is gone, so no window can take it up meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      RemoveViewCopies(path);
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace tarvex::app
