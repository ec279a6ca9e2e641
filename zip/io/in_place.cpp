// SPDX-License-Identifier: MIT
#include "zip/io/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/beneath.h"

namespace tarvex {

namespace {

constexpr size_t kPiece = 1 << 20;

TInPlaceResult Failed(bool started, int error, const char* step) {
  TInPlaceResult r;
  r.started = started;
  r.error = error;
  r.step = step;
  return r;
}

// Reads count bytes at offset; false on an error or an early end.
bool ReadAt(int fd, uint8_t* buffer, size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t n = ::pread(fd, buffer, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    buffer += n, count -= static_cast<size_t>(n), offset += n;
  }
  return true;
}

bool WriteAt(int fd, const uint8_t* buffer, size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, buffer, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    buffer += n, count -= static_cast<size_t>(n), offset += n;
  }
  return true;
}

bool CopyAll(int in, int out, off_t size, std::vector<uint8_t>& buffer) {
  for (off_t at = 0; at < size;) {
    const size_t n = static_cast<size_t>(std::min<off_t>(size - at, kPiece));
    if (!ReadAt(in, buffer.data(), n, at) || !WriteAt(out, buffer.data(), n, at)) return false;
    at += static_cast<off_t>(n);
  }
  return true;
}

// Whether out holds exactly the size bytes of in. The pages just written
// are dropped from the cache first where the system allows, so that what is
// compared is what the disk gives back.
bool SameBytes(int in, int out, off_t size, std::vector<uint8_t>& buffer, bool& readError) {
  readError = false;
  struct stat st {};
  if (::fstat(out, &st) != 0 || st.st_size != size) return false;
  ::posix_fadvise(out, 0, 0, POSIX_FADV_DONTNEED);
  std::vector<uint8_t> other(kPiece);
  for (off_t at = 0; at < size;) {
    const size_t n = static_cast<size_t>(std::min<off_t>(size - at, kPiece));
    if (!ReadAt(in, buffer.data(), n, at) || !ReadAt(out, other.data(), n, at)) {
      readError = true;
      return false;
    }
    if (std::memcmp(buffer.data(), other.data(), n) != 0) return false;
    at += static_cast<off_t>(n);
  }
  return true;
}

}  // namespace

TInPlaceResult OverwriteInPlace(const std::string& source, const std::string& target) {
  platform::TFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) return Failed(false, errno, "opening the new archive");
  platform::TFd out(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  if (!out.Valid()) return Failed(false, errno, "opening the archive for writing");
  struct stat newStat {
  }, oldStat{};
  if (::fstat(in.Get(), &newStat) != 0 || ::fstat(out.Get(), &oldStat) != 0)
    return Failed(false, errno, "reading the sizes");
  const off_t newSize = newStat.st_size;
  const off_t oldSize = oldStat.st_size;
  // The room the new size needs is taken before anything is overwritten; a
  // failure gives back what was taken, and the old bytes are as they were.
  if (newSize > oldSize) {
    const int error = ::posix_fallocate(out.Get(), 0, newSize);
    if (error != 0) {
      [[maybe_unused]] int ignored = ::ftruncate(out.Get(), oldSize);
      return Failed(false, error, "making room for the new archive");
    }
  }
  std::vector<uint8_t> buffer(kPiece);
  if (!CopyAll(in.Get(), out.Get(), newSize, buffer)) return Failed(true, errno, "writing");
  if (newSize < oldSize && ::ftruncate(out.Get(), newSize) != 0)
    return Failed(true, errno, "cutting the archive to its new size");
  if (::fsync(out.Get()) != 0) return Failed(true, errno, "flushing it to the disk");
  bool readError = false;
  if (!SameBytes(in.Get(), out.Get(), newSize, buffer, readError))
    return readError ? Failed(true, errno, "reading it back")
                     : Failed(true, EIO, "comparing it with the new archive (they differ)");
  TInPlaceResult r;
  r.ok = true;
  return r;
}

}  // namespace tarvex
