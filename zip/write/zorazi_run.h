// The working state of one TZORAzi::ProcessArchive run. It exists only while
// the run does; its destructor releases whatever a failed run left open.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/stream.h"
#include "base/stringlist.h"
#include "zip/crypto/winzip_aes.h"
#include "zip/crypto/zipcrypt.h"
#include "zip/format/sorted_zip.h"
#include "zip/format/zip_errors.h"
#include "zip/io/buffer_stream.h"
#include "zip/io/temp_files.h"
#include "zip/write/entry_name_set.h"
#include "zip/write/rewrite_plan.h"
#include "zip/zorazi.h"

namespace tarvex {

// Output buffer: large enough that deflate's small writes reach the disk in
// big pieces.
constexpr int kArchiveWriteBufferSize = 1 << 16;

constexpr int64_t kEarlyStartSize = 4 << 20;
// Files up to this size are encoded in memory before their local header is
// written (see WriteFileData).
constexpr int64_t kSmallFile = 64 << 10;

// The source file being added: a plain descriptor stream, read in the large
// pieces that deflate and the store copy ask for.
struct TZORAzi::TSourceFile {
  std::unique_ptr<TFileStream> stream;
  std::string name;
  int64_t size = 0;
};

// The output file under the write buffer. The buffer reports a failed flush
// only through a flag that its own writes and seeks do not look at, so the
// file raises the error itself: a full disk can never pass for success.
// Quiet is set before a failed run drops its buffer, whose destructor
// flushes and must not throw.
class TCheckedFileStream : public TFileStream {
 public:
  using TFileStream::TFileStream;
  bool Quiet = false;
  int64_t Write(const void* buffer, int64_t count) override {
    int64_t n = TFileStream::Write(buffer, count);
    if (n != count && !Quiet) throw ENotEnoughRoom("Not enough room to write archive");
    return n;
  }
};

struct TZORAzi::TRunState {
  // Fresh entries in the new list's store that no list took over (a failed
  // run, a self-extractor's) are destroyed before the store goes; their
  // memory goes with it.
  ~TRunState() {
    if (!newList || newList->OwnsObjects) return;
    for (TZipHeaderInfo* e : newList->Items())
      if (newList->StoreHolds(e)) delete e;
  }

  std::unique_ptr<TCheckedFileStream> outFile;  // declared first: destroyed last
  TRewritePlan plan;
  // The old entries left out as damaged.
  TDamagedEntries damaged;
  std::unique_ptr<TS_BufferStream> out;
  TArchiveTempFile temp;  // locked while it lives
  std::string outPath;    // the temporary file, until it is renamed or kept
  std::string target;     // the file it becomes
  bool beside = false;    // outPath is in target's directory: renamed into place, else copied
  bool placed = false;    // outPath has become target
  bool targetExists = false;
  mode_t targetMode = 0;
  uid_t targetUid = 0;
  gid_t targetGid = 0;
  int64_t prefixSize = 0;
  bool updating = false;
  // Adding the files of FilesList (not removing, repairing or saving a
  // comment): a run that adds nothing then writes nothing.
  bool adding = false;
  bool succeeded = false;
  bool tookLock = false;
  // Old entries copied unchanged, replaced by a file, dropped as damaged.
  int added = 0;
  int kept = 0;
  int replaced = 0;
  int dropped = 0;

  // New archive in archive order, and the names in it. The list owns none
  // of its records while the run lasts: the new ones live in its store (or,
  // written on other threads, on the heap, held by freshEntries), and the
  // ones kept from the old archive stay in the old list (a copy of 65,535
  // records would be 17 MiB). What writing an entry again changes in a kept
  // record is saved in keptEntries and put back unless the new directory
  // replaces the old one.
  std::unique_ptr<TSortedZip> newList;
  // After newList: they go first.
  std::vector<std::unique_ptr<TZipHeaderInfo>> freshEntries;
  // 16 bytes for each kept entry (65,535 of them take 1 MiB). The disk
  // number, 0 in every archive a run can update, is saved apart where it is
  // not.
  struct TKeptEntry {
    uint64_t localHeaderOffset;
    uint32_t index : 31;  // in the old list
    uint32_t zip64Local : 1;
    uint16_t flags;
    uint16_t localExtraLength;
  };
  static_assert(sizeof(TKeptEntry) == 16);
  std::vector<TKeptEntry> keptEntries;
  std::vector<std::pair<uint32_t, uint32_t>> keptDisks;  // old index, disk number
  std::vector<bool> keptFromOld;                         // by index in the old list
  // The names of the new archive, for the check that refuses a second entry
  // of a name. A run that adds no file (a removal, a repair) makes none; one
  // made late takes the names listed by then.
  std::unique_ptr<TEntryNameSet> byName;
  TEntryNameSet& Names() {
    if (!byName) {
      byName = std::make_unique<TEntryNameSet>();
      byName->Reserve(static_cast<size_t>(newList->Count()));
      for (const TZipHeaderInfo* e : newList->Items()) byName->Add(e);
    }
    return *byName;
  }
  // An entry kept from the old archive: its name counts once there is a set.
  void NameKept(const TZipHeaderInfo& e) {
    if (byName) byName->Add(&e);
  }
  TEndCentral newEnd;
  TStringList disposeList;
  // Lower-cased stored names of the current directory (zaFreshen look-ups).
  std::unordered_set<std::string> currentNames;
  bool currentNamesBuilt = false;
  // Merging: FilesList indexes by lower-cased stored name, and which are done.
  std::unordered_map<std::string, std::vector<int>> itemsByName;
  std::vector<bool> itemTaken;
  // Name bytes of the entries kept from the old archive, as they were, where
  // they are not the stored name the entry reads as (a name in a legacy code
  // page, a stand-in name): few entries, where a copy for each of 65,535
  // took 4 MiB.
  std::unordered_map<const TZipHeaderInfo*, std::string> rawNames;
  bool freshSorted = false;
  // Whether the entry was kept from the old archive: every entry of the new
  // list is either kept or fresh, and a fresh one is in the new list's store
  // or in freshEntries. freshEntries is sorted by address the first time
  // this is asked: when the directory is written, after the last entry was
  // listed (only the order in which they are destroyed depends on it).
  bool IsKept(const TZipHeaderInfo& e) {
    if (newList->StoreHolds(&e)) return false;
    auto byAddress = [](const std::unique_ptr<TZipHeaderInfo>& a, const TZipHeaderInfo* b) {
      return a.get() < b;
    };
    if (!freshSorted)
      std::sort(freshEntries.begin(), freshEntries.end(),
                [](const auto& a, const auto& b) { return a.get() < b.get(); });
    freshSorted = true;
    auto at = std::lower_bound(freshEntries.begin(), freshEntries.end(), &e, byAddress);
    return at == freshEntries.end() || at->get() != &e;
  }
  // The name bytes a kept entry is written with.
  std::string KeptName(const TZipHeaderInfo& e) const {
    auto it = rawNames.find(&e);
    return it != rawNames.end() ? it->second : e.StoredName();
  }
  // Device and inode of the archive, which a wildcard must not pick up.
  std::optional<std::pair<uint64_t, uint64_t>> archiveId;
  std::optional<std::pair<uint64_t, uint64_t>> lockFileId;  // nor the run's lock file

  // Files of kEarlyStartSize bytes or more as gathered, in FilesList order:
  // a parallel run starts them first, so that the longest work does not
  // come last.
  std::vector<std::pair<std::string, int64_t>> bigSources;
  void NoteSource(const std::string& name, int64_t size) {
    totalBytes += size;
    if (size >= kEarlyStartSize) bigSources.emplace_back(name, size);
  }

  int64_t totalBytes = 0;
  int64_t processedBytes = 0;
  // In a parallel run, the bytes the workers have read: progress counts them.
  const std::atomic<int64_t>* workerBytes = nullptr;
  int64_t volumeBytes = 0;

  TSourceFile source;
  std::vector<uint8_t> smallEntry;  // the data of a small file's entry, made in memory

  TZipSortMode savedSortMode = ByNone;
  bool savedKeepZipOpen = false;
  int result = 0;
};

}  // namespace tarvex
