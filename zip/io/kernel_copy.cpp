// SPDX-License-Identifier: MIT
#include "zip/io/kernel_copy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/exceptions.h"

namespace tarvex {
namespace {

// Below this a copy through the buffer costs no more than the system calls
// that set up the kernel's copy.
constexpr int64_t kKernelCopyMin = 256 * 1024;
constexpr int64_t kKernelCopyStep = int64_t{1} << 30;

// Lets the kernel copy as much as it will from in at from to out at to;
// returns the bytes copied. It stops early on a source that ends, a full
// disk, or a pair of files it cannot copy between: the buffered copy then
// goes on from there and gives the error its usual message.
int64_t KernelCopy(int in, off_t from, int out, off_t to, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const auto step = static_cast<size_t>(std::min(count - done, kKernelCopyStep));
    ssize_t n = ::copy_file_range(in, &from, out, &to, step, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

}  // namespace

void CopyRange(TS_BufferStream& source, TS_BufferStream& target, int64_t count) {
  const int in = source.FileHandle();
  const int out = target.FileHandle();
  if (count >= kKernelCopyMin && in >= 0 && out >= 0) {
    const int64_t from = source.Position();
    // The kernel writes behind what the buffer holds.
    if (target.GetState() == TS_BufferStream::Writing && !target.FlushBuffer())
      throw EStreamError("Stream write error");
    const int64_t to = target.Position();
    const int64_t done = KernelCopy(in, from, out, to, count);
    source.Seek(from + done, soBeginning);
    target.Seek(to + done, soBeginning);
    count -= done;
  }
  if (count > 0) target.CopyFrom(source, count);
}

}  // namespace tarvex
