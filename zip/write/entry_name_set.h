// The stored names of the entries of the archive being written, for the
// check that refuses a second entry of the same name. A hash of the name
// leads to the entries that may carry it, whose names are then compared in
// full: a file added to an archive of many entries costs one look-up, not a
// search through a sorted list that every added entry had to be inserted
// into.
//
// The table is open: one pointer a slot, at most half the slots used, the
// next slot tried on a collision. A node-based set took 32 bytes an entry
// and 8 for its bucket; this takes 16 at most, and the hashes are worked
// out again from the names only when the table grows.
#pragma once

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "zip/format/zip_records.h"

namespace tarvex {

class TEntryNameSet {
 public:
  // Room for this many names without growing (a hint).
  void Reserve(size_t count) {
    if (count * 2 > slots_.size()) Rehash(count * 2);
  }
  // The entry must outlive the set; its name must not change while in it.
  // An entry whose name is in the set already is not added.
  void Add(const TZipHeaderInfo* entry) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash(std::max<size_t>(16, slots_.size() * 2));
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
  // The slot of the name, or the empty slot where it would go.
  const TZipHeaderInfo*& Find(std::string_view name) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<std::string_view>{}(name)&mask;; i = (i + 1) & mask) {
      const TZipHeaderInfo*& slot = slots_[i];
      if (!slot || slot->FullNameView() == name) return slot;
    }
  }
  // A power of two of at least the given number of slots.
  void Rehash(size_t atLeast) {
    size_t size = 16;
    while (size < atLeast) size *= 2;
    std::vector<const TZipHeaderInfo*> old(size, nullptr);
    old.swap(slots_);
    for (const TZipHeaderInfo* e : old)
      if (e) Find(e->FullNameView()) = e;
  }

  std::vector<const TZipHeaderInfo*> slots_;  // size 0 or a power of two
  size_t used_ = 0;
};

}  // namespace tarvex
