// SPDX-License-Identifier: MIT
// Memory and spill file of an entry waiting to be written (see
// parallel_buffer.h).
#include "zip/write/parallel_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "zip/format/zip_errors.h"

namespace tarvex {

namespace {

constexpr size_t kCopyPiece = 1 << 16;

[[noreturn]] void NoRoom() {
  throw ENotEnoughRoom("Not enough room to write archive");
}

}  // namespace

bool TBufferBudget::Take(int64_t bytes) {
  int64_t used = used_.load();
  do {
    if (used + bytes > limit_) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes));
  return true;
}

TSpillFile::~TSpillFile() {
  if (fd_.load() >= 0) ::close(fd_.load());
}

int TSpillFile::Descriptor() {
  int fd = fd_.load();
  if (fd >= 0) return fd;
  std::lock_guard<std::mutex> lock(opening_);
  if (fd_.load() >= 0) return fd_.load();
  fd = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string path = directory_ + "/ARZXXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) throw EFCreateError("Cannot create a temporary file in " + directory_);
    ::unlink(path.c_str());
  }
  fd_.store(fd);
  return fd;
}

int64_t TSpillFile::Append(const uint8_t* data, size_t count) {
  const int fd = Descriptor();
  const int64_t start = end_.fetch_add(static_cast<int64_t>(count));
  waiting_.fetch_add(static_cast<int64_t>(count));
  for (int64_t at = start; count > 0;) {
    ssize_t n = ::pwrite(fd, data, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) NoRoom();
    data += n;
    count -= static_cast<size_t>(n);
    at += n;
  }
  return start;
}

void TSpillFile::Read(int64_t at, uint8_t* data, size_t count) {
  while (count > 0) {
    ssize_t n = ::pread(fd_.load(), data, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EStreamError("Cannot read back a temporary file in " + directory_);
    data += n;
    count -= static_cast<size_t>(n);
    at += n;
  }
}

// Where the file system cannot punch holes, the space comes back when the
// run ends and the file is closed.
void TSpillFile::Drop(int64_t at, int64_t count) {
  ::fallocate(fd_.load(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, count);
  waiting_.fetch_sub(count);
}

TSpillBuffer::~TSpillBuffer() {
  Release();
}

void TSpillBuffer::Write(const uint8_t* data, size_t count) {
  if (count == 0) return;
  if (!spilling_ && Keep(data, count)) return;
  spilling_ = true;
  Spill(data, count);
}

// Appends to memory when the budget covers the capacity that needs; the
// capacity doubles so that an entry takes from the budget a few times only.
// The first write takes no more than it needs: most entries are written in
// one piece, and a thousand small ones waiting must not hold a page each.
bool TSpillBuffer::Keep(const uint8_t* data, size_t count) {
  const size_t need = memory_.size() + count;
  if (need > memory_.capacity()) {
    const size_t capacity = std::max(need, 2 * memory_.capacity());
    const auto more = static_cast<int64_t>(capacity - memory_.capacity());
    if (!budget_.Take(more)) return false;
    taken_ += more;
    memory_.reserve(capacity);
  }
  memory_.insert(memory_.end(), data, data + count);
  return true;
}

void TSpillBuffer::Spill(const uint8_t* data, size_t count) {
  const int64_t at = spill_.Append(data, count);
  const auto length = static_cast<int64_t>(count);
  if (!pieces_.empty() && pieces_.back().first + pieces_.back().second == at)
    pieces_.back().second += length;
  else
    pieces_.emplace_back(at, length);
  spilled_ += length;
}

void TSpillBuffer::DropPieces() {
  for (const auto& [at, length] : pieces_) spill_.Drop(at, length);
  pieces_.clear();
  spilled_ = 0;
}

void TSpillBuffer::Restart() {
  memory_.clear();
  DropPieces();
  spilling_ = false;
}

void TSpillBuffer::CopyTo(TStream& out) {
  out.WriteBuffer(memory_.data(), static_cast<int64_t>(memory_.size()));
  std::vector<uint8_t> piece(spilled_ > 0 ? kCopyPiece : 0);
  for (const auto& [start, length] : pieces_) {
    for (int64_t at = start; at < start + length;) {
      const auto want = static_cast<size_t>(std::min<int64_t>(kCopyPiece, start + length - at));
      spill_.Read(at, piece.data(), want);
      out.WriteBuffer(piece.data(), static_cast<int64_t>(want));
      at += static_cast<int64_t>(want);
    }
  }
}

void TSpillBuffer::Release() {
  std::vector<uint8_t>().swap(memory_);
  budget_.Give(taken_);
  taken_ = 0;
  DropPieces();
  spilling_ = false;
}

}  // namespace tarvex
