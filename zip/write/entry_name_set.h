// The stored names of the entries of the archive being written, for the
// check that refuses a second entry of the same name. A hash of the name
// leads to the entries that may carry it, whose names are then compared in
// full: a file added to an archive of many entries costs one look-up, not a
// search through a sorted list that every added entry had to be inserted
// into.
#pragma once

#include <functional>
#include <string>
#include <unordered_set>

#include "zip/format/zip_records.h"

namespace tarvex {

class TEntryNameSet {
 public:
  // Room for this many names without rehashing (a hint).
  void Reserve(size_t count) { entries_.reserve(count); }
  // The entry must outlive the set; its name must not change while in it.
  void Add(const TZipHeaderInfo* entry) { entries_.insert(entry); }
  // Whether an entry of exactly this stored name (the same bytes) is in the
  // set.
  bool Contains(const TZipHeaderInfo& entry) const { return entries_.count(&entry) != 0; }

 private:
  struct NameHash {
    size_t operator()(const TZipHeaderInfo* e) const {
      return std::hash<std::string_view>{}(e->FullNameView());
    }
  };
  struct SameName {
    bool operator()(const TZipHeaderInfo* a, const TZipHeaderInfo* b) const {
      return a->FullNameView() == b->FullNameView();
    }
  };
  // The hash of each name is kept beside it, so a rehash does not build the
  // names again.
  std::unordered_set<const TZipHeaderInfo*, NameHash, SameName> entries_;
};

}  // namespace tarvex
