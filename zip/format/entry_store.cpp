// SPDX-License-Identifier: MIT
#include "zip/format/entry_store.h"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

#include "platform/memory.h"

namespace tarvex {

// Every piece starts on an 8-byte boundary: right for an entry (whose
// widest fields have 8 bytes) and for the 4-byte header of its parts.
static constexpr size_t kAlign = alignof(TZipHeaderInfo);
static_assert(kAlign <= alignof(std::max_align_t) && kAlign >= 4);
// What an entry costs here besides its parts (see the field order).
static_assert(sizeof(TZipHeaderInfo) <= 88);

void* TEntryStore::Take(size_t bytes) {
  bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
  if (bytes > left_) {
    const size_t size = std::max(nextBlock_, bytes);
    blocks_.push_back(TBlock{std::make_unique_for_overwrite<std::byte[]>(size), size});
    free_ = blocks_.back().memory.get();
    populatedTo_ = free_;
    left_ = size;
    nextBlock_ = std::min(nextBlock_ * 2, kLargestBlock);
  }
  if (static_cast<size_t>(populatedTo_ - free_) < bytes) Populate(bytes);
  void* at = free_;
  free_ += bytes;
  left_ -= bytes;
  return at;
}

// The next piece of the current block, or more when one take needs more.
void TEntryStore::Populate(size_t bytes) {
  const size_t wanted = std::min(std::max(bytes, kPopulatePiece), left_);
  platform::PopulateForWrite(free_, wanted);
  populatedTo_ = free_ + wanted;
}

// The newest block first: a placed block is almost always in it.
bool TEntryStore::Holds(const void* at) const {
  const auto* byte = static_cast<const std::byte*>(at);
  return std::any_of(blocks_.rbegin(), blocks_.rend(), [byte](const TBlock& block) {
    const std::byte* start = block.memory.get();
    return !std::less<>()(byte, start) && std::less<>()(byte, start + block.size);
  });
}

// A block placed here goes over by a swap of pointers: a move would give
// the entry a heap copy (what it must do for a block of another store,
// which may go before this one).
TZipHeaderInfo* TEntryStore::Keep(TZipHeaderInfo&& entry) {
  TEntryBytes placed;
  if (const void* at = entry.bytes_.PlacedBlock(); at && Holds(at)) placed.Swap(entry.bytes_);
  auto* kept = ::new (Take(sizeof(TZipHeaderInfo))) TZipHeaderInfo(std::move(entry));
  kept->stored_.value = true;
  if (placed.PlacedBlock())
    kept->bytes_.Swap(placed);
  else if (const size_t size = kept->bytes_.BlockSize())
    kept->bytes_.MoveBlockTo(Take(size));
  return kept;
}

}  // namespace tarvex
