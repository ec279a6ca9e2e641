// SPDX-License-Identifier: MIT
#include "zip/io/pread_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/exceptions.h"

namespace tarvex {

TPreadStream::TPreadStream(int fd) : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}

int64_t TPreadStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_.Get(), out + done, static_cast<size_t>(count - done),
                        static_cast<off_t>(position_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  position_ += done;
  return done;
}

int64_t TPreadStream::Write(const void*, int64_t) {
  throw EStreamError("The archive is open for reading only");
}

int64_t TPreadStream::Seek(int64_t offset, int origin) {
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
  return ::fstat(fd_.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace tarvex
