// SPDX-License-Identifier: MIT
#include "zip/io/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <random>

#include "zip/io/archive_lock.h"

namespace tarvex {

namespace {

constexpr char kSuffix[] = ".tmp";
constexpr size_t kSuffixSize = sizeof kSuffix - 1;
constexpr size_t kTagSize = 6;
// A file name may have 255 bytes: ".", the archive's name, "." and the tag
// and suffix must fit.
constexpr size_t kNameRoom = 255 - 2 - kTagSize - kSuffixSize;

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Whether the name still means the file open as fd: one who removes an
// abandoned file unlinks it only after locking it, so a file that lost its
// name before this process held it is not this process's any more.
bool SameFile(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

std::string RandomTag() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string tag;
  for (size_t i = 0; i < kTagSize; ++i) tag += kChars[pick(random)];
  return tag;
}

}  // namespace

std::string TempFilePrefix(const std::string& archiveName) {
  return "." + archiveName.substr(0, kNameRoom) + ".";
}

bool IsTempFileOf(const std::string& fileName, const std::string& archiveName) {
  const std::string prefix = TempFilePrefix(archiveName);
  if (fileName.size() != prefix.size() + kTagSize + kSuffixSize) return false;
  if (fileName.compare(0, prefix.size(), prefix) != 0) return false;
  if (fileName.compare(fileName.size() - kSuffixSize, kSuffixSize, kSuffix) != 0) return false;
  return std::all_of(fileName.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                     fileName.end() - static_cast<std::ptrdiff_t>(kSuffixSize),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool TArchiveTempFile::Create(const std::string& dir, const std::string& archiveName, mode_t mode) {
  fd_.Reset();
  path_.clear();
  const std::string prefix = TempFilePrefix(archiveName);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = Join(dir, prefix + RandomTag() + kSuffix);
    platform::TFd fd(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.Valid()) {
      if (errno == EEXIST) continue;
      return false;
    }
    // Between open and flock the file looks abandoned; another run that
    // removed it meanwhile leaves it nameless, and this one takes another.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    if (!SameFile(fd.Get(), path)) continue;
    fd_ = std::move(fd);
    path_ = std::move(path);
    return true;
  }
  errno = EEXIST;
  return false;
}

std::string TArchiveTempFile::Tag() const {
  if (path_.size() < kTagSize + kSuffixSize) return {};
  return path_.substr(path_.size() - kSuffixSize - kTagSize, kTagSize);
}

int RemoveAbandonedTempFiles(const std::string& dir, const std::string& archiveName) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    if (!IsTempFileOf(e->d_name, archiveName) && e->d_name != LockFileName(archiveName)) continue;
    const std::string path = Join(dir, e->d_name);
    platform::TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // a live run's, or no locks here
    if (SameFile(fd.Get(), path) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace tarvex
