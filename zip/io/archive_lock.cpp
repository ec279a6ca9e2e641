#include "zip/io/archive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
  return dir.empty() ? "." : dir;
}

}  // namespace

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
    if (Clock::now() >= deadline)
      throw EArchiveInUse("The archive is in use by another process: " + path_);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TArchiveLock::~TArchiveLock() {
  Release();
}

void TArchiveLock::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
}

bool TArchiveLock::TryLock(bool& busy) {
  if (fd_ < 0) {
    onDirectory_ = false;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0 && errno == ENOENT) {
      onDirectory_ = true;
      fd_ = ::open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd_ < 0) return true;  // nothing this process may lock
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    busy = errno == EWOULDBLOCK || errno == EINTR;
    if (!busy) Release();
    return !busy;  // a file system without locks: go on unlocked
  }
  // The holder may have replaced the archive (or created it) meanwhile.
  bool current = onDirectory_ ? !Exists(path_) : SameInode(fd_, path_);
  if (current) return true;
  Release();
  return false;
}

}  // namespace tarvex
