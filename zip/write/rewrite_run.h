// SPDX-License-Identifier: MIT
// One rewrite of an archive: TRewriteRun carries out a plan (see
// rewrite_plan.h) for the component that made it, and owns every piece of
// working state for as long as the run lasts; its destructor releases
// whatever a failed run left open. The component's settings and events are
// read through it; the component is changed only where the run's result
// becomes its new directory.
//
// Its members are spread over files by purpose: the steps of a run
// (rewrite_run.cpp), gathering the files (zorazi_gather.cpp), carrying the
// old entries over (zorazi_merge.cpp, zorazi_delete.cpp), one file
// (zorazi_onefile.cpp, zorazi_links.cpp, zorazi_codec.cpp), several files
// over threads (parallel_zip.cpp), the output file (zorazi_output.cpp,
// zorazi_inplace.cpp) and volumes (zorazi_span.cpp).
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
#include "zip/write/deflate_pieces.h"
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
struct TSourceFile {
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

class TRewriteRun {
 public:
  // tookLock: the run took the archive's lock and lets it go when it ends.
  TRewriteRun(TZORAzi& zip, TRewritePlan plan, bool tookLock);
  // Fresh entries in the new list's store that no list took over (a failed
  // run, a self-extractor's) are destroyed before the store goes; their
  // memory goes with it.
  ~TRewriteRun();
  TRewriteRun(const TRewriteRun&) = delete;
  TRewriteRun& operator=(const TRewriteRun&) = delete;

  // Carries out the plan: the number of files added (of entries removed,
  // for a removal).
  int Execute();

 private:
  class TParallelRun;

  // The steps of a run (rewrite_run.cpp).
  void BeginRun();
  void OpenOutput();
  void StartEndRecord();
  void AnnounceFiles();
  int ZipListedFiles();
  void WriteCentralDirectory();
  void FinishOutput();
  bool ChangesArchive() const;
  void Summarize();
  void DisposeSources();
  void AdoptNewDirectory();
  void EndRun(bool failed);
  void ReserveRunLists();
  void AppendEntry(std::unique_ptr<TZipHeaderInfo> entry);
  // Puts an entry already in the by-name list into the new archive's list.
  void ListNamedEntry(std::unique_ptr<TZipHeaderInfo> entry);
  void ListEntry(TZipHeaderInfo& entry);
  void KeepOldEntry(TZipHeaderInfo& entry, int index);
  void RestoreKeptEntries();
  void TakeOverEntries();

  // The output file (zorazi_output.cpp) and rewriting in place
  // (zorazi_inplace.cpp).
  void CreateOutput();
  void KeepTargetAttributes();
  void SwapIntoPlace();
  void MoveIntoPlace();
  void DropOutput();
  void CopyPrefix();
  std::string KeepNewArchive();
  void CopyIntoPlace();

  // Gathering (zorazi_gather.cpp).
  void GatherFiles();
  bool GatherItem(std::string& item, std::vector<std::string>& patterns);
  void ExpandPattern(std::string pattern);
  bool TakeFoundFile(const std::string& name);
  bool GatherExisting(std::string& item);
  void ReportProblem(const std::string& name, TSourceProblem problem);
  bool InCurrentDirectory(const std::string& fileName);

  // Carrying the old entries over (zorazi_merge.cpp), or all but those
  // chosen for removal (zorazi_delete.cpp).
  int MergeExistingEntries();
  int MergeOneEntry(TZipHeaderInfo& old, int index);
  int MatchingItem(const TZipHeaderInfo& entry) const;
  void CopyKeptEntry(TZipHeaderInfo& entry);
  int MergeForRemoval();
  bool ChosenForRemoval(TZipHeaderInfo& entry, int index);
  bool MatchesRemovalItem(TZipHeaderInfo& entry, int index);
  // Carrying every entry over under its new name (zorazi_rename.cpp).
  int MergeForRenaming();
  void RefuseFileFolderClashes(const std::vector<std::string>& newNames,
                               const std::unordered_map<std::string, int>& taken);
  void RenameKeptEntry(TZipHeaderInfo& entry, int index, const std::string& name);
  void RestoreRenamedEntries();

  // One file (zorazi_onefile.cpp, zorazi_links.cpp, zorazi_codec.cpp).
  bool ZipOneFile(const std::string& name, TZipHeaderInfo& entry);
  bool AddFileEntry(const std::string& name, TZipHeaderInfo& entry);
  bool AddDirectoryEntry(const std::string& name, TZipHeaderInfo& entry);
  bool NameDirectoryEntry(const std::string& name, TZipHeaderInfo& entry);
  void WriteDirectoryEntry(const std::string& name, TZipHeaderInfo& entry);
  bool AddLinkEntry(const std::string& name, TZipHeaderInfo& entry);
  bool NameEntry(std::string name, TZipHeaderInfo& entry, int64_t size);
  // Opens the file into source_ and names its entry.
  bool OpenSourceEntry(const std::string& name, TZipHeaderInfo& entry);
  // Writes the file opened into source_ and tells OnEndZip; false as
  // WriteFileData.
  bool WriteOpenedFile(const std::string& name, TZipHeaderInfo& entry,
                       const TEncodeSettings& settings);
  void FileEntryWritten(const std::string& name, const TZipHeaderInfo& entry);
  // False when the file could not be read consistently: nothing of it is
  // left in the output.
  bool WriteFileData(TZipHeaderInfo& entry, const TEncodeSettings& settings);
  void FinishFileEntry(TZipHeaderInfo& entry, const TEncodeResult& r, int64_t dataSize,
                       const std::string& sourceName);
  void DropUnreadable(const std::string& name, int64_t entryStart);
  void PatchLocalHeader(TZipHeaderInfo& entry);
  // Adding the files of FilesList over worker threads (parallel_zip.cpp).
  int ZipFilesInParallel();
  // Whether a run of the listed files gains from worker threads: several
  // files, or one whose pieces the workers can share.
  bool WorthThreads() const;

  // Lays the finished archive out over the volumes (zorazi_span.cpp).
  void SplitIntoVolumes();

  // An archive written to a stream that only goes forward
  // (zorazi_stream.cpp); a file too large to encode in memory goes out
  // behind a local header without sizes and is followed by a data
  // descriptor (zorazi_codec.cpp).
  bool Streaming() const { return plan_.output != nullptr; }
  void OpenStreamOutput();
  bool StreamFileData(TZipHeaderInfo& entry, TEncodeSettings settings);
  void WriteDataDescriptor(const TZipHeaderInfo& entry);
  TEntryEncoder::THooks EncodeHooks();

  // The names of the new archive, for the check that refuses a second entry
  // of a name. A run that adds no file (a removal, a repair) makes none; one
  // made late takes the names listed by then.
  TEntryNameSet& Names() {
    if (!byName_) {
      byName_ = std::make_unique<TEntryNameSet>();
      byName_->Reserve(static_cast<size_t>(newList_->Count()));
      for (const TZipHeaderInfo* e : newList_->Items()) byName_->Add(e);
    }
    return *byName_;
  }
  // An entry kept from the old archive: its name counts once there is a set.
  void NameKept(const TZipHeaderInfo& e) {
    if (byName_) byName_->Add(&e);
  }
  // Whether the entry was kept from the old archive: every entry of the new
  // list is either kept or fresh, and a fresh one is in the new list's store
  // or in freshEntries_. freshEntries_ is sorted by address the first time
  // this is asked: when the directory is written, after the last entry was
  // listed (only the order in which they are destroyed depends on it).
  bool IsKept(const TZipHeaderInfo& e) {
    if (newList_->StoreHolds(&e)) return false;
    auto byAddress = [](const std::unique_ptr<TZipHeaderInfo>& a, const TZipHeaderInfo* b) {
      return a.get() < b;
    };
    if (!freshSorted_)
      std::sort(freshEntries_.begin(), freshEntries_.end(),
                [](const auto& a, const auto& b) { return a.get() < b.get(); });
    freshSorted_ = true;
    auto at = std::lower_bound(freshEntries_.begin(), freshEntries_.end(), &e, byAddress);
    return at == freshEntries_.end() || at->get() != &e;
  }
  // The name bytes a kept entry is written with.
  std::string KeptName(const TZipHeaderInfo& e) const {
    auto it = rawNames_.find(&e);
    return it != rawNames_.end() ? it->second : e.StoredName();
  }
  // Files of kEarlyStartSize bytes or more as gathered, in FilesList order:
  // a parallel run starts them first, so that the longest work does not
  // come last.
  void NoteSource(const std::string& name, int64_t size) {
    totalBytes_ += size;
    if (size >= kEarlyStartSize) bigSources_.emplace_back(name, size);
  }

  std::unique_ptr<TCheckedFileStream> outFile_;  // declared first: destroyed last
  std::unique_ptr<TStream> forward_;             // or the stream written, as a file
  TZORAzi& zip_;
  const TRewritePlan plan_;
  // The old entries left out as damaged.
  TDamagedEntries damaged_;
  std::unique_ptr<TS_BufferStream> out_;
  TArchiveTempFile temp_;  // locked while it lives
  std::string outPath_;    // the temporary file, until it is renamed or kept
  std::string target_;     // the file it becomes
  bool beside_ = false;    // outPath_ is in target_'s directory: renamed into place, else copied
  bool placed_ = false;    // outPath_ has become target_
  bool targetExists_ = false;
  mode_t targetMode_ = 0;
  uid_t targetUid_ = 0;
  gid_t targetGid_ = 0;
  int64_t prefixSize_ = 0;
  bool updating_ = false;
  // Adding the files of FilesList (not removing, repairing or saving a
  // comment): a run that adds nothing then writes nothing.
  bool adding_ = false;
  bool succeeded_ = false;
  const bool tookLock_;
  // Old entries copied unchanged, replaced by a file, dropped as damaged.
  int added_ = 0;
  int kept_ = 0;
  int replaced_ = 0;
  int dropped_ = 0;

  // New archive in archive order, and the names in it. The list owns none
  // of its records while the run lasts: the new ones live in its store (or,
  // written on other threads, on the heap, held by freshEntries_), and the
  // ones kept from the old archive stay in the old list (a copy of 65,535
  // records would be 17 MiB). What writing an entry again changes in a kept
  // record is saved in keptEntries_ and put back unless the new directory
  // replaces the old one.
  std::unique_ptr<TSortedZip> newList_;
  // After newList_: they go first.
  std::vector<std::unique_ptr<TZipHeaderInfo>> freshEntries_;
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
  std::vector<TKeptEntry> keptEntries_;
  std::vector<std::pair<uint32_t, uint32_t>> keptDisks_;  // old index, disk number
  std::vector<bool> keptFromOld_;                         // by index in the old list
  // Renamed entries of the old list as they were (index, name, central extra
  // field, name checks), put back unless the new directory replaces the old.
  struct TRenamedEntry {
    int index;
    std::string name;
    std::string centralExtra;
    uint32_t centralNameCrc;
    bool centralNameKnown;
    bool centralNameVerbatim;
  };
  std::vector<TRenamedEntry> renamed_;
  std::unique_ptr<TEntryNameSet> byName_;
  TEndCentral newEnd_;
  TStringList disposeList_;
  // Lower-cased stored names of the current directory (zaFreshen look-ups).
  std::unordered_set<std::string> currentNames_;
  bool currentNamesBuilt_ = false;
  // Merging: FilesList indexes by lower-cased stored name, and which are done.
  std::unordered_map<std::string, std::vector<int>> itemsByName_;
  std::vector<bool> itemTaken_;
  // Name bytes of the entries kept from the old archive, as they were, where
  // they are not the stored name the entry reads as (a name in a legacy code
  // page, a stand-in name): few entries, where a copy for each of 65,535
  // took 4 MiB.
  std::unordered_map<const TZipHeaderInfo*, std::string> rawNames_;
  bool freshSorted_ = false;
  // Device and inode of the archive, which a wildcard must not pick up.
  std::optional<std::pair<uint64_t, uint64_t>> archiveId_;
  std::optional<std::pair<uint64_t, uint64_t>> lockFileId_;  // nor the run's lock file
  std::vector<std::pair<std::string, int64_t>> bigSources_;

  int64_t totalBytes_ = 0;
  int64_t processedBytes_ = 0;
  // In a parallel run, the bytes the workers have read: progress counts them.
  const std::atomic<int64_t>* workerBytes_ = nullptr;
  // In a parallel run, the workers that compress the pieces of a large file
  // this thread writes itself.
  TPieceRunner* pieceRunner_ = nullptr;
  int64_t volumeBytes_ = 0;

  TSourceFile source_;
  std::vector<uint8_t> smallEntry_;  // the data of a small file's entry, made in memory

  TZipSortMode savedSortMode_ = ByNone;
  bool savedKeepZipOpen_ = false;
  int result_ = 0;
};

}  // namespace tarvex
