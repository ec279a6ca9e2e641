// SPDX-License-Identifier: MIT
#include "zip/io/pread_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/exceptions.h"

namespace tarvex {

// The duplicate takes close-on-exec. On failure the descriptor is -1, and Valid() reports it.
TPreadStream::TPreadStream(int fd) : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}

int64_t TPreadStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Reads of kWindow bytes or more bypass the window and leave it as it was.
  if (count < kWindow) return ReadFromWindow(buffer, count);
  const int64_t done = ReadAt(buffer, count, position_);
  position_ += done;
  return done;
}

// A read that the window does not hold whole moves the window to it.
int64_t TPreadStream::ReadFromWindow(void* buffer, int64_t count) {
  // With a window at 0 holding 65536 bytes, a read of 30 bytes at 65530 refills the window from
  // 65530.
  if (position_ < windowStart_ || position_ + count > windowStart_ + windowSize_) {
    if (!window_) window_ = std::make_unique<uint8_t[]>(kWindow);
    windowStart_ = position_;
    windowSize_ = ReadAt(window_.get(), kWindow, position_);
  }
  // Near the end of the file the window can be short, so fewer than count bytes, or 0, are copied.
  const int64_t done = std::clamp<int64_t>(windowStart_ + windowSize_ - position_, 0, count);
  std::memcpy(buffer, window_.get() + (position_ - windowStart_), static_cast<size_t>(done));
  position_ += done;
  return done;
}

int64_t TPreadStream::ReadAt(void* buffer, int64_t count, int64_t at) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_.Get(), out + done, static_cast<size_t>(count - done),
                        static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    // A zero return at the end of the file, or any error other than EINTR, stops the loop with the
    // bytes read so far.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TPreadStream::Write(const void*, int64_t) {
  throw EStreamError("The archive is open for reading only");
}

int64_t TPreadStream::Seek(int64_t offset, int origin) {
  // No bounds are checked. Each seek from the end asks fstat for the size.
  if (origin == soCurrent)
    position_ += offset;
  else if (origin == soEnd)
    position_ = Size() + offset;
  else
    position_ = offset;
  return position_;
}

void TPreadStream::SetSize(int64_t) {
  throw EStreamError("The archive is open for reading only");
}

int64_t TPreadStream::Size() {
  struct stat st;
  // A failed fstat reports size 0.
  return ::fstat(fd_.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace tarvex
