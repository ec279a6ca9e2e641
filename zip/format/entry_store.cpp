#include "zip/format/entry_store.h"

#include <algorithm>
#include <new>
#include <utility>

namespace tarvex {

// Every piece starts on an 8-byte boundary: right for an entry (whose
// widest fields have 8 bytes) and for the 4-byte header of its parts.
static constexpr size_t kAlign = alignof(TZipHeaderInfo);
static_assert(kAlign <= alignof(std::max_align_t) && kAlign >= 4);
// What an entry costs here besides its parts (see the field order).
static_assert(sizeof(TZipHeaderInfo) <= 96);

void* TEntryStore::Take(size_t bytes) {
  bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
  if (bytes > left_) {
    const size_t size = std::max(nextBlock_, bytes);
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    free_ = blocks_.back().get();
    left_ = size;
    nextBlock_ = std::min(nextBlock_ * 2, kLargestBlock);
  }
  void* at = free_;
  free_ += bytes;
  left_ -= bytes;
  return at;
}

TZipHeaderInfo* TEntryStore::Keep(TZipHeaderInfo&& entry) {
  auto* kept = ::new (Take(sizeof(TZipHeaderInfo))) TZipHeaderInfo(std::move(entry));
  kept->stored_.value = true;
  if (const size_t size = kept->bytes_.BlockSize()) kept->bytes_.MoveBlockTo(Take(size));
  return kept;
}

}  // namespace tarvex
