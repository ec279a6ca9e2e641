// SPDX-License-Identifier: MIT
#include "platform/beneath.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>

namespace tarvex::platform {

// Takes ownership of fd and closes whatever was held before, so passing the descriptor already
// held would close it.
void TFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

TFd OpenDirectory(const std::string& path) {
  // An empty path means the current directory. A failed open puts -1 into the TFd, and errno says
  // why.
  return TFd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

namespace {

// O_NOFOLLOW with O_DIRECTORY makes each step refuse a symbolic link, so no link in the path can
// lead the walk out from under its base.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One step down: opens (creating when asked, and then saying so in made)
// the component name of dir.
int OpenComponent(int dir, const char* name, bool create, bool& made) {
  made = false;
  int fd = ::openat(dir, name, kDirFlags);
  // Returns at once on success, on any error other than a missing name, or on a missing name when
  // create is false.
  if (fd >= 0 || errno != ENOENT || !create) return fd;
  // EEXIST means something else made the name between the two calls; made stays false because this
  // call did not create it.
  if (::mkdirat(dir, name, 0777) == 0)
    made = true;
  else if (errno != EEXIST)
    return -1;
  return ::openat(dir, name, kDirFlags);
}

// ENOTDIR for a symbolic link as well, under O_NOFOLLOW|O_DIRECTORY on some
// kernels: tell the two apart for the message.
int ComponentErrno(int dir, const char* name, int err) {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
  return err;
}

}  // namespace

TFd OpenDirectoryBeneath(int base, std::string_view rel, bool create,
                         const std::function<void(std::string_view)>& made) {
  // The walk runs on a duplicate so that base stays open. If the duplicate fails, the loop never
  // runs and the invalid TFd is returned.
  TFd current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  std::string name;  // one component at a time: memory stays linear in rel
  size_t start = 0;
  while (current.Valid() && start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    name.assign(rel.substr(start, end - start));
    start = end + 1;
    // Empty and "." parts are skipped, so "a//b/./c" walks a, b, c, and an empty rel returns the
    // duplicate of base.
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      errno = EINVAL;
      return TFd();
    }
    bool created = false;
    int next = OpenComponent(current.Get(), name.c_str(), create, created);
    if (next < 0) {
      errno = ComponentErrno(current.Get(), name.c_str(), errno);
      return TFd();
    }
    current.Reset(next);
    // made is given the prefix of rel up to this part: for "a/b" with both folders created, "a"
    // and then "a/b".
    if (created && made) made(rel.substr(0, end));
  }
  return current;
}

std::optional<mode_t> ProcessUmask() {
  // umask(2) can only read the mask by setting it, so the mask is read from the "Umask:" line
  // instead. It is parsed as octal: "\t0022" gives 022. A missing line, an unparsable value or one
  // over 0777 gives nullopt.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") != 0) continue;
    char* end = nullptr;
    unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
    if (end == line.c_str() + 6 || mask > 0777) return std::nullopt;
    return static_cast<mode_t>(mask);
  }
  return std::nullopt;
}

bool HasDefaultAcl(int dir) {
  // A size query with no buffer. ENODATA means no default ACL and ENOTSUP means the filesystem has
  // no extended attributes; any other error is taken as having one.
  if (::fgetxattr(dir, "system.posix_acl_default", nullptr, 0) >= 0) return true;
  return errno != ENODATA && errno != ENOTSUP;
}

TEntryKind EntryKindAt(int dir, const std::string& name, struct stat* st) {
  struct stat local;
  if (!st) st = &local;
  // With AT_SYMLINK_NOFOLLOW a link reports as Symlink rather than as its target. A failed stat, a
  // missing name included, gives None.
  if (::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return TEntryKind::None;
  if (S_ISREG(st->st_mode)) return TEntryKind::Regular;
  if (S_ISDIR(st->st_mode)) return TEntryKind::Directory;
  if (S_ISLNK(st->st_mode)) return TEntryKind::Symlink;
  return TEntryKind::Other;
}

TOutputFile::~TOutputFile() {
  DropTemporary();
}

void TOutputFile::DropTemporary() noexcept {
  if (temporary_.empty()) return;
  fd_.Reset();
  if (dir_ && dir_->Valid()) ::unlinkat(dir_->Get(), temporary_.c_str(), 0);
  temporary_.clear();
}

// A file that failed to open names nothing: Remove must never take away
// whatever stood at the name.
bool TOutputFile::Adopt(TFd fd, std::shared_ptr<const TFd> dir, const std::string& name) {
  if (!fd.Valid()) return false;
  fd_ = std::move(fd);
  dir_ = std::move(dir);
  name_ = name;
  return true;
}

bool TOutputFile::CreateNew(std::shared_ptr<const TFd> dir, const std::string& name, mode_t mode) {
  Forget();
  if (!dir || !dir->Valid()) return false;
  // O_EXCL fails on any name that exists, a dangling link too: what opens
  // is a regular file this call made, and nothing can block the open.
  TFd fd(::openat(dir->Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode));
  return Adopt(std::move(fd), std::move(dir), name);
}

TFd CreateTemporaryIn(int dir, std::string& name, mode_t mode) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Each thread has its own generator, seeded once. A name is ".tarvex-" plus 12 of the 62
  // letters.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".tarvex-";
    for (int i = 0; i < 12; ++i) name += kLetters[rng() % (sizeof kLetters - 1)];
    // O_EXCL: a name that exists, a planted link too, is never opened.
    TFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    // Only a name collision retries. Any other error returns the invalid fd with openat's errno,
    // and 100 collisions end with EEXIST.
    if (fd.Valid() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return TFd();
}

// Writes go to a hidden temporary in dir that Close renames over name, so name keeps its old
// contents until the new file is complete.
bool TOutputFile::Create(std::shared_ptr<const TFd> dir, const std::string& name,
                         TEntryKind existing) {
  Forget();
  if (!dir || !dir->Valid()) return false;
  if (existing == TEntryKind::Directory) {
    errno = EISDIR;
    return false;
  }
  std::string temporary;
  TFd fd = CreateTemporaryIn(dir->Get(), temporary);
  if (!Adopt(std::move(fd), std::move(dir), name)) return false;
  temporary_ = std::move(temporary);
  return true;
}

bool TOutputFile::Write(const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = ::write(fd_.Get(), p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write of zero bytes for a nonzero count is reported as ENOSPC, so the caller has an errno
    // to show.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool TOutputFile::Sync() {
  return ::fsync(fd_.Get()) == 0;
}

bool TOutputFile::Close() {
  // If close fails, the function returns before the rename and the temporary stays until
  // DropTemporary runs from Forget or the destructor.
  int fd = fd_.Release();
  if (fd >= 0 && ::close(fd) != 0) return false;
  if (temporary_.empty()) return true;
  // errno is saved across DropTemporary because its unlinkat could overwrite the rename's error.
  if (::renameat(dir_->Get(), temporary_.c_str(), dir_->Get(), name_.c_str()) != 0) {
    const int err = errno;
    DropTemporary();
    errno = err;
    return false;
  }
  temporary_.clear();
  return true;
}

void TOutputFile::Forget() {
  DropTemporary();
  fd_.Reset();
  dir_.reset();
  name_.clear();
}

void TOutputFile::Remove() {
  fd_.Reset();
  // Removes the temporary when there is one, otherwise the file CreateNew made. After a failed
  // open name_ is empty, so nothing is removed.
  const std::string& written = temporary_.empty() ? name_ : temporary_;
  if (dir_ && dir_->Valid() && !written.empty()) ::unlinkat(dir_->Get(), written.c_str(), 0);
  temporary_.clear();
  dir_.reset();
  name_.clear();
}

}  // namespace tarvex::platform
