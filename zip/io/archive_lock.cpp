// SPDX-License-Identifier: MIT
#include "zip/io/archive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "fsutil/pathutil.h"
#include "zip/format/zip_errors.h"

namespace tarvex {

namespace {

bool SameInode(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string DirectoryOf(const std::string& path) {
  std::string dir = ExtractFilePath(ExpandFileName(path));
  return dir.empty() ? "./" : dir;
}

}  // namespace

std::string LockFileName(const std::string& archiveName) {
  return "." + archiveName.substr(0, 255 - 6) + ".lock";
}

std::string LockFilePath(const std::string& archivePath) {
  return DirectoryOf(archivePath) + LockFileName(ExtractFileName(ExpandFileName(archivePath)));
}

TArchiveLock::TArchiveLock(const std::string& path, double waitSeconds,
                           const std::atomic<bool>* cancel)
    : path_(path) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(waitSeconds * 1000));
  for (;;) {
    bool busy = false;
    if (TryLock(busy)) return;
    if (!busy) continue;  // the name changed under the lock: try again at once
    if (cancel && cancel->load()) {
      Release();
      throw EUserCanceled("User canceled while waiting for the archive: " + path_);
    }
    if (Clock::now() >= deadline) {
      Release();
      throw EArchiveInUse("The archive is in use by another process: " + path_);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TArchiveLock::~TArchiveLock() {
  Release();
}

// The holder removes the lock file, which no one else may remove or make
// while it holds the lock on the file under that name.
void TArchiveLock::Release() {
  if (fd_ >= 0 && held_ && on_ == On::LockFile && SameInode(fd_, lockFile_))
    ::unlink(lockFile_.c_str());
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
  held_ = false;
}

// What to lock: the archive; while there is none, its lock file; where that
// cannot be made, its directory. Raises EFCreateError when the directory
// does not exist, EArchiveLockFailed when none opens for another reason.
void TArchiveLock::Open() {
  on_ = On::Archive;
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ >= 0) return;
  if (errno == ENOTDIR)
    throw EFCreateError("Cannot create the archive " + path_ + ": " + DirectoryOf(path_) +
                        " is not a folder");
  if (errno != ENOENT)
    throw EArchiveLockFailed("Cannot lock the archive " + path_ + ": " + std::strerror(errno));
  on_ = On::LockFile;
  lockFile_ = LockFilePath(path_);
  fd_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  on_ = On::Directory;
  fd_ = ::open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) return;
  // No archive, and no folder to make one in: nothing can be created there.
  if (errno == ENOENT || errno == ENOTDIR)
    throw EFCreateError("Cannot create the archive " + path_ + ": its folder " +
                        DirectoryOf(path_) + " does not exist");
  throw EArchiveLockFailed("Cannot lock the archive " + path_ + ": neither " + lockFile_ +
                           " nor its folder can be opened: " + std::strerror(errno));
}

bool TArchiveLock::TryLock(bool& busy) {
  if (fd_ < 0) Open();
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    busy = error == EWOULDBLOCK || error == EINTR;
    if (busy) return false;
    Release();
    throw EArchiveLockFailed("Cannot lock the archive " + path_ + ": " + std::strerror(error) +
                             " (the file system may not support locks)");
  }
  held_ = true;
  // The holder may have replaced the archive (or created it) meanwhile, or
  // removed the lock file.
  bool current = false;
  switch (on_) {
    case On::Archive:
      current = SameInode(fd_, path_);
      break;
    case On::LockFile:
      current = !Exists(path_) && SameInode(fd_, lockFile_);
      break;
    case On::Directory:
      current = !Exists(path_);
      break;
  }
  if (current) return true;
  Release();
  return false;
}

}  // namespace tarvex
