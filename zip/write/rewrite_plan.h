// SPDX-License-Identifier: MIT
// What one rewrite of an archive is to do, fixed before it starts. Each
// operation of the writer (adding files, removing entries, repairing, making
// a self-extractor) builds a plan and hands it to a run; no setting of the
// component is changed for the run's sake and put back afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zip/format/sorted_zip.h"

namespace tarvex {

class TStream;

// What an integrity test leaves in an entry's TestState (0: not tested).
constexpr uint8_t kTestPassed = 1;
constexpr uint8_t kTestFailed = 2;

// The old entries, by index in the old list, that a rewrite leaves out
// because an integrity test found them damaged.
class TDamagedEntries {
 public:
  // The entries of list whose test failed; none when there is no list.
  static TDamagedEntries FromTests(const TSortedZip* list) {
    TDamagedEntries found;
    if (!list) return found;
    for (int i = 0; i < list->Count(); ++i)
      if (list->Get(i)->TestState == kTestFailed) found.Add(i);
    return found;
  }
  bool Contains(int index) const {
    const auto at = static_cast<size_t>(index);
    return at < damaged_.size() && damaged_[at];
  }
  void Add(int index) {
    const auto at = static_cast<size_t>(index);
    if (at >= damaged_.size()) damaged_.resize(at + 1, false);
    damaged_[at] = true;
  }
  // Kept after all: repair keeps an encrypted entry it could not check.
  void Remove(int index) {
    if (Contains(index)) damaged_[static_cast<size_t>(index)] = false;
  }

 private:
  std::vector<bool> damaged_;
};

enum class TRewriteKind : uint8_t {
  Add,            // adds the files of FilesList (none: writes changed comments)
  Remove,         // removes the selected entries, or those FilesList names
  Repair,         // copies the entries that passed their test to another file
  SelfExtractor,  // writes a stub and then the archive of FilesList
  Rename,         // gives entries new names, every entry copied as stored
};

// One new name: from and to are stored names (backslashes between folders).
// A from that ends in a backslash names a folder: its own entry, when it has
// one, and every entry under it move to the folder to.
struct TEntryRename {
  std::string from;
  std::string to;
};

struct TRewritePlan {
  TRewriteKind kind = TRewriteKind::Add;
  // Where the result goes when it does not replace the archive itself (a
  // repaired copy, a self-extractor made beside a .zip); empty: the archive.
  std::string destination;
  // SelfExtractor: the program and configuration block written ahead of the
  // first entry, so that every offset already counts them.
  TStream* stub = nullptr;
  // Repair: the entries its tests found damaged. Other runs leave out the
  // entries whose test failed when the old list is read.
  TDamagedEntries damaged;
  // Add only: the new archive goes to this stream, front to back, instead of
  // to a file (zorazi_stream.cpp); no old archive is read or replaced.
  TStream* output = nullptr;
  // Rename only: the new names.
  std::vector<TEntryRename> renames;

  bool Removes() const { return kind == TRewriteKind::Remove; }
  bool Renames() const { return kind == TRewriteKind::Rename; }
  bool Repairs() const { return kind == TRewriteKind::Repair; }
  bool MakesSelfExtractor() const { return kind == TRewriteKind::SelfExtractor; }
  // Whether the files of FilesList go into the archive.
  bool TakesFiles() const { return kind == TRewriteKind::Add || MakesSelfExtractor(); }
};

}  // namespace tarvex
