#include "zip/io/archive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// A directory only this user may write in, or nothing.
bool Private(const std::string& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

// The folder of the lock files: the user's runtime directory, else one of
// our own in the temporary directory (made when needed, and removed once
// empty: ownFolder).
std::string PrivateDirectory(bool& ownFolder) {
  ownFolder = false;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && Private(runtime)) return runtime;
  ownFolder = true;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir =
      std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/tarvex-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  return Private(dir) ? dir : std::string();
}

// The lock file of an archive name: by the directory's device and inode, so
// that every path to the directory names the same file.
std::string LockFileOf(const std::string& path, bool& ownFolder) {
  struct stat dir {};
  if (::stat(DirectoryOf(path).c_str(), &dir) != 0) return {};
  const std::string home = PrivateDirectory(ownFolder);
  if (home.empty()) return {};
  const std::string key = std::to_string(dir.st_dev) + ":" + std::to_string(dir.st_ino) + "/" +
                          ExtractFileName(ExpandFileName(path));
  char name[32];
  std::snprintf(name, sizeof name, "/%016zx.lock", std::hash<std::string>{}(key));
  return home + name;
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

// The holder removes the lock file, which no one else may remove or make
// while it holds the lock on the file under that name.
void TArchiveLock::Release() {
  if (fd_ >= 0 && held_ && !lockFile_.empty() && SameInode(fd_, lockFile_)) {
    ::unlink(lockFile_.c_str());
    if (ownFolder_) ::rmdir(ExtractFilePath(lockFile_).c_str());  // fails while others use it
  }
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
  held_ = false;
}

bool TArchiveLock::TryLock(bool& busy) {
  if (fd_ < 0) {
    onDirectory_ = false;
    lockFile_.clear();
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0 && errno == ENOENT) {
      onDirectory_ = true;
      lockFile_ = LockFileOf(path_, ownFolder_);
      if (!lockFile_.empty())
        fd_ = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ < 0) {
        lockFile_.clear();
        fd_ = ::open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      }
    }
    if (fd_ < 0) return true;  // nothing this process may lock
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    busy = errno == EWOULDBLOCK || errno == EINTR;
    if (!busy) Release();
    return !busy;  // a file system without locks: go on unlocked
  }
  held_ = true;
  // The holder may have replaced the archive (or created it) meanwhile, or
  // removed the lock file.
  bool current = onDirectory_ ? !Exists(path_) && (lockFile_.empty() || SameInode(fd_, lockFile_))
                              : SameInode(fd_, path_);
  if (current) return true;
  Release();
  return false;
}

}  // namespace tarvex
