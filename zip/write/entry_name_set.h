// SPDX-License-Identifier: MIT
// The stored names of the entries of the archive being written, for the
// check that refuses a second entry of the same name. A hash of the name
// leads to the entries that may carry it, whose names are then compared in
// full: a file added to an archive of many entries costs one look-up, not a
// search through a sorted list that every added entry had to be inserted
// into.
//
// The table is open: one pointer a slot, at most three slots in four used,
// the next slot tried on a collision, and as many slots as that needs (not a
// power of two: 65,537 names would take 2 MiB of slots instead of 683 KiB).
// A node-based set took 32 bytes an entry and 8 for its bucket; this takes
// 11 at most, and the hashes are worked out again from the names only when
// the table grows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "zip/format/zip_records.h"

namespace tarvex {

class TEntryNameSet {
 public:
  // Room for this many names without growing (a hint).
  void Reserve(size_t count) {
    if (!Fits(count)) Rehash(SlotsFor(count));
  }
  // The entry must outlive the set; its name must not change while in it.
  // An entry whose name is in the set already is not added.
  void Add(const TZipHeaderInfo* entry) {
    if (!Fits(used_ + 1)) Rehash(std::max(SlotsFor(used_ + 1), slots_.size() * 2));
    const TZipHeaderInfo*& slot = Find(entry->FullNameView());
    if (slot) return;
    slot = entry;
    ++used_;
  }
  // Whether an entry of exactly this stored name (the same bytes) is in the
  // set.
  bool Contains(const TZipHeaderInfo& entry) const {
    return !slots_.empty() &&
           const_cast<TEntryNameSet*>(this)->Find(entry.FullNameView()) != nullptr;
  }

 private:
  bool Fits(size_t count) const { return count * 4 <= slots_.size() * 3; }
  static size_t SlotsFor(size_t count) { return std::max<size_t>(16, (count * 4 + 2) / 3); }
  // The slot of the name, or the empty slot where it would go. The hash's
  // high bits pick the first slot (a multiply instead of a division).
  const TZipHeaderInfo*& Find(std::string_view name) {
    const size_t size = slots_.size();
    const uint64_t hash = std::hash<std::string_view>{}(name);
    size_t i = static_cast<size_t>((static_cast<unsigned __int128>(hash) * size) >> 64);
    for (;; i = i + 1 == size ? 0 : i + 1) {
      const TZipHeaderInfo*& slot = slots_[i];
      if (!slot || slot->FullNameView() == name) return slot;
    }
  }
  void Rehash(size_t size) {
    std::vector<const TZipHeaderInfo*> old(size, nullptr);
    old.swap(slots_);
    for (const TZipHeaderInfo* e : old)
      if (e) Find(e->FullNameView()) = e;
  }

  std::vector<const TZipHeaderInfo*> slots_;  // size 0 or at least 16
  size_t used_ = 0;
};

}  // namespace tarvex
