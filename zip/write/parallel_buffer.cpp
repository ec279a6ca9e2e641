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

constexpr size_t kFirstCapacity = 4096;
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

TSpillBuffer::TSpillBuffer(TBufferBudget& budget, std::string directory)
    : budget_(budget), directory_(std::move(directory)) {}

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
bool TSpillBuffer::Keep(const uint8_t* data, size_t count) {
  const size_t need = memory_.size() + count;
  if (need > memory_.capacity()) {
    const size_t capacity = std::max({need, 2 * memory_.capacity(), kFirstCapacity});
    const auto more = static_cast<int64_t>(capacity - memory_.capacity());
    if (!budget_.Take(more)) return false;
    taken_ += more;
    memory_.reserve(capacity);
  }
  memory_.insert(memory_.end(), data, data + count);
  return true;
}

void TSpillBuffer::Spill(const uint8_t* data, size_t count) {
  if (fd_ < 0) OpenSpillFile();
  while (count > 0) {
    ssize_t n = ::pwrite(fd_, data, count, spilled_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) NoRoom();
    data += n;
    count -= static_cast<size_t>(n);
    spilled_ += n;
  }
}

void TSpillBuffer::OpenSpillFile() {
  fd_ = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  std::string path = directory_ + "/ARZXXXXXX";
  fd_ = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd_ < 0) throw EFCreateError("Cannot create a temporary file in " + directory_);
  ::unlink(path.c_str());
}

void TSpillBuffer::Restart() {
  memory_.clear();
  spilled_ = 0;
  spilling_ = false;
}

void TSpillBuffer::CopyTo(TStream& out) {
  out.WriteBuffer(memory_.data(), static_cast<int64_t>(memory_.size()));
  std::vector<uint8_t> piece(spilled_ > 0 ? kCopyPiece : 0);
  for (int64_t at = 0; at < spilled_;) {
    const auto want = static_cast<size_t>(std::min<int64_t>(kCopyPiece, spilled_ - at));
    ssize_t n = ::pread(fd_, piece.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EStreamError("Cannot read back a temporary file in " + directory_);
    out.WriteBuffer(piece.data(), n);
    at += n;
  }
}

void TSpillBuffer::Release() {
  std::vector<uint8_t>().swap(memory_);
  budget_.Give(taken_);
  taken_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  spilled_ = 0;
  spilling_ = false;
}

}  // namespace tarvex
