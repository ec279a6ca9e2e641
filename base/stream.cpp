// SPDX-License-Identifier: MIT
#include "base/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/exceptions.h"
#include "base/format.h"

namespace tarvex {

// Sizes any stream by seeking: it remembers the position, seeks to the end to learn the size, then
// returns to where it was.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A zero count succeeds without calling Read. Any shorter transfer, end of data included,
  // raises.
  if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 rewinds the source and copies all of it.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The buffer holds at most 64 KiB plus one byte. Each chunk goes through ReadBuffer and
  // WriteBuffer, so a source that runs short raises EStreamError instead of returning a smaller
  // total.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)) + 1);
  int64_t done = 0;
  while (done < count) {
    int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

int64_t THandleStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // read(2) may return fewer bytes than asked, so this loops until count bytes arrive. An
    // interrupted call is retried, while end of file or an error ends the loop and shows only as a
    // short count.
    ssize_t n = ::read(fd_, out + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, in + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t offset, int origin) {
  // Any origin other than soCurrent and soEnd is taken as soBeginning. A failed lseek returns -1
  // instead of raising.
  int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t THandleStream::Size() {
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) return static_cast<int64_t>(st.st_size);
  return TStream::Size();
}

void THandleStream::SetSize(int64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    throw EStreamError(Format("Cannot set stream size: %s", std::strerror(errno)));
  // After shrinking, a position past the new end is pulled back to it.
  if (Position() > size) Seek(size, soBeginning);
}

static int OpenFlags(uint32_t mode) {
  // fmCreate is tested before the access bits because 0xFFFF & 3 is 3, which the switch would
  // treat as read-only. Sharing bits are dropped.
  if (mode == fmCreate) return O_RDWR | O_CREAT | O_TRUNC;
  switch (mode & 3) {
    case fmOpenWrite:
      return O_WRONLY;
    case fmOpenReadWrite:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

TFileStream::TFileStream(const std::string& fileName, uint32_t mode)
    : THandleStream(-1), fileName_(fileName) {
  // O_CLOEXEC keeps the descriptor from being inherited across exec. The 0666 permissions apply
  // only when the file is created, reduced by the umask.
  fd_ = ::open(fileName.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    if (mode == fmCreate)
      throw EFCreateError(
          Format("Cannot create file \"%s\". %s", fileName.c_str(), std::strerror(errno)));
    throw EFOpenError(
        Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(errno)));
  }
}

TFileStream::~TFileStream() {
  // Only the file stream closes its descriptor; a plain THandleStream leaves the one it was given
  // open.
  if (fd_ >= 0) ::close(fd_);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // The position may lie past the end after a Seek, so the available count is clamped to zero.
  int64_t avail = std::max<int64_t>(0, Size() - pos_);
  int64_t n = std::min(count, avail);
  if (n > 0) std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end grows the buffer, and resize fills any gap between the old end and the
  // position with zero bytes.
  if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, int origin) {
  int64_t target = origin == soCurrent ? pos_ + offset : origin == soEnd ? Size() + offset : offset;
  // Seeking beyond the end is allowed. A negative target returns -1 and leaves the position
  // unchanged.
  if (target < 0) return -1;
  pos_ = target;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(size));
  if (pos_ > size) pos_ = size;
}

}  // namespace tarvex
