// SPDX-License-Identifier: MIT
// The entry list: archive entries in one of the orders the reader offers.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "zip/format/entry_store.h"
#include "zip/format/object_list.h"
#include "zip/format/zip_records.h"

namespace tarvex {

enum TZipSortMode : uint8_t {
  ByName = 0,
  ByFileName,
  ByDirectoryName,
  ByDate,
  ByCompressedSize,
  ByUnCompressedSize,
  ByRate,
  ByNone
};

class TSortedZip : public TSortedObjectList<TZipHeaderInfo> {
 public:
  explicit TSortedZip(TDuplicates duplicates, bool ownsObjects = true)
      : TSortedObjectList(duplicates, ownsObjects) {}
  // The entries go before the store they may live in.
  ~TSortedZip() override { FreeAll(); }
  TZipSortMode SortMode = ByNone;

  // The entry moved into this list's store (not yet into the list): it lives
  // as long as the list, or a list that shares the store, keeps the store.
  TZipHeaderInfo* Keep(TZipHeaderInfo&& entry);
  // The store that Keep puts entries into.
  TEntryStore& Store();
  // A list that takes over entries of another keeps their store too.
  void ShareStore(const TSortedZip& other);
  // Whether the entry lives in a store of this list.
  bool StoreHolds(const TZipHeaderInfo* entry) const;

  // a is the item already in the list, b the one being placed.
  int Compare(const TZipHeaderInfo* a, const TZipHeaderInfo* b) const override;

  // Fills the empty list with items, in exactly the order that adding them
  // one by one in the given order would give (equal keys included), but
  // with one sort: adding 65,535 entries
  // one by one moves a quadratic number of slots. The list must accept
  // duplicates.
  void AddAllSorted(std::span<TZipHeaderInfo* const> items);

 private:
  std::vector<std::shared_ptr<TEntryStore>> stores_;  // the last one takes new entries
};

// The compressed size as a rounded percentage of the uncompressed size.
int EntryRate(const TZipHeaderInfo& entry);

}  // namespace tarvex
