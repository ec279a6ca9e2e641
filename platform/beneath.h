// SPDX-License-Identifier: MIT
// Writing below a destination directory without ever going through a
// symbolic link: directories are opened and created one component at a time
// relative to an open descriptor with O_NOFOLLOW, and only regular files
// are opened for writing. A link planted in the destination (sub ->
// /elsewhere), by an earlier entry or by anyone else, therefore cannot carry
// a write outside it, and a FIFO or device at an output name cannot block or
// receive the data. Paths of any depth work: nothing is ever looked up by
// its full name, so PATH_MAX does not apply.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex::platform {

// An open file descriptor, closed when dropped.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& other) noexcept : fd_(other.Release()) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Opens the directory path (an empty path is the current directory),
// following links: the caller chose it. Invalid with errno set on failure.
TFd OpenDirectory(const std::string& path);

// Opens the directory reached from the open directory base by rel ('/'
// between components; empty and "." components are skipped), creating the
// missing components when create is set. No component may be a symbolic
// link (ELOOP), anything but a directory (ENOTDIR) or ".." (EINVAL).
// Iterative, with at most two descriptors open and no copy of rel.
// made, when given, is told each directory the call created, as the part of
// rel that leads to it.
TFd OpenDirectoryBeneath(int base, std::string_view rel, bool create,
                         const std::function<void(std::string_view)>& made = {});

// The umask of the process, read without changing it; nothing when the
// system does not tell.
std::optional<mode_t> ProcessUmask();
// Whether files made in the open directory dir take their mode from its
// default ACL rather than from the umask (unknown counts as yes).
bool HasDefaultAcl(int dir);

enum class TEntryKind { None, Regular, Directory, Symlink, Other };
// What name in the directory dir is, without following a link; st receives
// its status when it exists.
TEntryKind EntryKindAt(int dir, const std::string& name, struct stat* st = nullptr);

// A regular file being written in an open directory. Every write, the sync
// and the close are checked; a failure leaves errno set. The file holds on
// to its directory, so that Remove takes away the very name it created.
//
// An existing file is never opened for writing: it may be a hard link to a
// file outside the destination, and a truncating open would write through
// it. Create writes a new file under a unique temporary name in the same
// directory and Close renames it over the old one, so the old file stays
// as it was until the new one is complete (and for good when the new one
// fails or the run is cancelled).
class TOutputFile {
 public:
  TOutputFile() = default;
  // A temporary file not yet renamed into place is removed.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Creates name in dir when nothing at all is there (not even a link):
  // a new regular file with mode (less the umask, or as the folder's
  // default ACL says), opened without any further check. EEXIST when the
  // name is taken; Create settles that case.
  bool CreateNew(std::shared_ptr<const TFd> dir, const std::string& name, mode_t mode = 0666);
  // Starts a file that replaces whatever is at name in dir (existing is
  // what EntryKindAt found there) when it is closed: a regular file, a hard
  // link, a symbolic link or a special file is replaced as a name, never
  // written to or through. A directory at the name is refused (EISDIR).
  bool Create(std::shared_ptr<const TFd> dir, const std::string& name, TEntryKind existing);
  bool IsOpen() const { return fd_.Valid(); }
  int Handle() const { return fd_.Get(); }
  // Writes all of data; a write that makes no progress counts as a full
  // disk (ENOSPC).
  bool Write(const void* data, size_t count);
  bool Sync();
  // Closes the file and, for Create, renames it over the name; on failure
  // the temporary file is gone and whatever was at the name is unchanged.
  bool Close();
  // Closes (unchecked) and unlinks the file; it is gone after, whatever
  // happened to it. A file that was to replace another leaves the other.
  void Remove();

 private:
  // Lets go of the file without removing it.
  void Forget();
  bool Adopt(TFd fd, std::shared_ptr<const TFd> dir, const std::string& name);
  void DropTemporary() noexcept;

  std::shared_ptr<const TFd> dir_;
  TFd fd_;
  std::string name_;
  std::string temporary_;  // the name written under until Close, or empty
};

// Creates a new regular file under a name no one else has in the open
// directory dir (".tarvex-" and random letters, never following a link),
// open for writing; name receives it. Invalid with errno set on failure.
TFd CreateTemporaryIn(int dir, std::string& name, mode_t mode = 0666);

}  // namespace tarvex::platform
