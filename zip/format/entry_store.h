// SPDX-License-Identifier: MIT
// Entries read from a directory, with their names and extra fields, carved
// out of a few large blocks instead of two heap blocks each: 65,535 entries
// then take 65,535 × (88 + their bytes) with no allocator headers and
// padding between them, and two allocations fewer per entry.
//
// Rules the store keeps:
// - memory is handed out and never taken back: an entry destroyed before
//   the store (a duplicate refused by the list, an entry a rewrite drops)
//   leaves its bytes unused until the store goes;
// - an entry in a store may be destroyed with `delete` like any other (its
//   destroying operator delete only runs the destructor), but it must not
//   outlive the store: every list that owns entries of a store holds a
//   share of it (TSortedZip);
// - a copy of an entry is never in a store, and a change to a stored
//   entry's name or extra fields gives it a heap block of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "zip/format/zip_records.h"

namespace tarvex {

class TEntryStore {
 public:
  TEntryStore() = default;
  TEntryStore(const TEntryStore&) = delete;
  TEntryStore& operator=(const TEntryStore&) = delete;

  // The entry moved into the store, its variable parts with it (a block
  // already placed in this store by PlaceBlock stays where it is).
  TZipHeaderInfo* Keep(TZipHeaderInfo&& entry);
  // Room for the block of an entry that is to be kept next: a record read
  // builds its block here, and Keep takes it as it is.
  void* PlaceBlock(size_t bytes) { return Take(bytes); }
  // Whether the address lies in memory of this store.
  bool Holds(const void* at) const;

 private:
  void* Take(size_t bytes);
  void Populate(size_t bytes);

  // Blocks grow from 16 KiB to 1 MiB: a small archive takes little, a large
  // one few blocks (the largest come straight from the system).
  static constexpr size_t kFirstBlock = size_t{16} << 10;
  static constexpr size_t kLargestBlock = size_t{1} << 20;
  struct TBlock {
    std::unique_ptr<std::byte[]> memory;
    size_t size;
  };
  std::vector<TBlock> blocks_;
  size_t nextBlock_ = kFirstBlock;
  // Fresh memory is made present a piece at a time as Take reaches it: one
  // system call per piece instead of a page fault per page (65,535 entries
  // fill some 2,400 pages). A piece at a time, so that the unused end of the
  // last block never becomes resident.
  static constexpr size_t kPopulatePiece = size_t{32} << 10;
  std::byte* free_ = nullptr;
  size_t left_ = 0;
  std::byte* populatedTo_ = nullptr;  // in the current block
};

}  // namespace tarvex
