// SPDX-License-Identifier: MIT
// The steps of one rewrite, from the files gathered to the new archive in
// place.
//
// A run goes: gather the files, open the output (the archive itself when it
// is new, else a temporary file), carry the old entries over, compress the new
// files, write the central directory, and only then put the result in place.
// Whatever goes wrong before that last step deletes the output and leaves
// the existing archive untouched.
#include "zip/write/rewrite_run.h"

#include <unistd.h>

#include "platform/files.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"

namespace tarvex {

TRewriteRun::TRewriteRun(TZORAzi& zip, TRewritePlan plan, bool tookLock)
    : zip_(zip), plan_(std::move(plan)), tookLock_(tookLock) {}

TRewriteRun::~TRewriteRun() {
  if (!newList_ || newList_->OwnsObjects) return;
  for (TZipHeaderInfo* e : newList_->Items())
    if (newList_->StoreHolds(e)) delete e;
}

int TRewriteRun::Execute() {
  BeginRun();
  try {
    adding_ = plan_.TakesFiles() && zip_.FilesList().Count() > 0;
    if (adding_) GatherFiles();
    if (adding_ && zip_.FilesList().Count() == 0)
      throw ENothingToDo("Nothing to do: no file to add was found (" + zip_.ZipName() + ")");
    OpenOutput();
    if (plan_.TakesFiles()) {
      AnnounceFiles();
      added_ = ZipListedFiles();
      result_ += added_;
    }
    if (ChangesArchive()) {
      WriteCentralDirectory();
      FinishOutput();
      SwapIntoPlace();
      if (zip_.multiZipInfo_.MultiMode != mmNone) SplitIntoVolumes();
      AdoptNewDirectory();
      if (zip_.multiZipInfo_.MultiMode != mmNone) zip_.ForgetVolumeDirectory();
    } else if (zip_.masterList_) {
      RestoreKeptEntries();
      zip_.ApplySortMode(savedSortMode_);
    }
    DisposeSources();
    Summarize();
  } catch (...) {
    EndRun(true);
    throw;
  }
  EndRun(false);
  return result_;
}

// A rewrite that would only copy the old entries as they are is not made:
// the archive keeps its bytes and its time stamp.
bool TRewriteRun::ChangesArchive() const {
  if (Streaming()) return true;  // the reader at the other end waits for a whole archive
  if (plan_.MakesSelfExtractor() || !plan_.destination.empty()) return true;
  // Every file found failed to be read: no empty archive is left behind.
  if (!updating_) return !adding_ || result_ > 0;
  return result_ > 0 || dropped_ > 0 || zip_.endRecord_.CommentModified;
}

void TRewriteRun::Summarize() {
  zip_.summary_.Added = added_;
  zip_.summary_.Replaced = replaced_;
  zip_.summary_.Removed = plan_.Removes() ? result_ : 0;
  zip_.summary_.Dropped = dropped_;
  zip_.summary_.Kept = kept_;
  zip_.summary_.Created = !targetExists_;
  zip_.summary_.Written = placed_ || zip_.multiZipInfo_.MultiMode != mmNone || Streaming();
}

void TRewriteRun::BeginRun() {
  zip_.busy_ = true;
  zip_.currentDisk_ = 0;
  savedSortMode_ = zip_.SortMode;
  savedKeepZipOpen_ = zip_.KeepZipOpen;
  zip_.KeepZipOpen = true;
  zip_.SortMode = ByNone;
  if (zip_.masterList_) zip_.ApplySortMode(ByNone);
  zip_.deflateBuffers_ = std::make_unique<TDeflateBuffers>();
}

// A local header at the start of the file that no entry of the directory
// starts at: the directory read is not the one of these entries (an end
// record in the archive comment can name an empty one), and a rewrite from
// it would drop them for good.
static bool UnlistedLocalHeaderAtStart(TStream& stream, const TVODIzOra& zip) {
  uint8_t sig[4];
  stream.Seek(0, soBeginning);
  if (stream.Read(sig, 4) != 4 || GetU32(sig) != kLocalHeaderSig) return false;
  for (int i = 0; i < zip.EntryCount(); ++i)
    if (zip.Entry(i).LocalHeaderOffset == 0) return false;
  return true;
}

void TRewriteRun::OpenOutput() {
  if (Streaming()) return OpenStreamOutput();
  // A volume set is always written anew, whole, to a temporary file first.
  updating_ = platform::FileExists(zip_.ZipName()) && zip_.multiZipInfo_.MultiMode == mmNone;
  CreateOutput();
  out_ = std::make_unique<TS_BufferStream>(outFile_.get(), kArchiveWriteBufferSize);
  if (plan_.MakesSelfExtractor() && plan_.stub)
    out_->CopyFrom(*plan_.stub, 0);  // offsets then count the stub
  newList_ = std::make_unique<TSortedZip>(dupError, false);
  if (updating_) {
    zip_.OpenArchiveFile();
    if (zip_.NumberOfDisks() > 1 || zip_.GetMultiMode() != mmNone || zip_.IsJoinedSet())
      throw EBadZipFile("A multi-volume archive cannot be updated: " + zip_.ZipName());
    // The new archive holds exactly the entries read: a directory read short
    // of its count would drop the rest for good.
    if (!zip_.DirectoryRebuilt() && static_cast<uint64_t>(zip_.EntryCount()) <
                                        static_cast<uint64_t>(zip_.EndRecord().TotalEntries))
      throw EBadZipFile("The directory of " + zip_.ZipName() +
                        " could not be read completely; the archive was left as it was");
    if (!zip_.DirectoryRebuilt() && UnlistedLocalHeaderAtStart(*zip_.archiveStream_, zip_))
      throw EBadZipFile("The directory of " + zip_.ZipName() +
                        " does not list the entry at the start of the file");
    CopyPrefix();  // kept entries then move by nothing: their offsets stay valid
  }
  ReserveRunLists();
  StartEndRecord();
  if (updating_) result_ += MergeExistingEntries();
}

// The lists of the run take their full size at once (the old entries and
// the files gathered): growing by doubling holds the old and the new block
// together, and the old directory is in memory by then. So this waits for
// the old directory to be read.
void TRewriteRun::ReserveRunLists() {
  const int old = updating_ && zip_.masterList_ ? zip_.masterList_->Count() : 0;
  const int incoming = plan_.TakesFiles() ? zip_.FilesList().Count() : 0;
  if (incoming > 0) Names().Reserve(static_cast<size_t>(old) + static_cast<size_t>(incoming));
  keptEntries_.reserve(static_cast<size_t>(old));
  if (zip_.Threads() > 1) freshEntries_.reserve(static_cast<size_t>(incoming));
  newList_->SetCapacity(
      static_cast<int>(std::min<int64_t>(int64_t{old} + incoming, kMaxListCapacity)));
}

void TRewriteRun::StartEndRecord() {
  if (!updating_ && !zip_.endRecord_.CommentModified) return;
  if (updating_) zip_.ArchiveComment();  // loads it when it has not been read yet
  newEnd_.Assign(zip_.endRecord_);
  newEnd_.ThisDisk = newEnd_.CentralStartDisk = 0;
  newEnd_.EntriesThisDisk = newEnd_.TotalEntries = 0;
  newEnd_.CommentModified = false;
}

void TRewriteRun::AnnounceFiles() {
  if (zip_.FilesList().Count() == 0 || !zip_.OnStartZipInfo) return;
  bool stopNow = false;
  zip_.OnStartZipInfo(zip_, zip_.FilesList().Count(), totalBytes_, newEnd_, stopNow);
  if (stopNow) throw EUserCanceled("User canceled Zip operation");
}

bool TRewriteRun::WorthThreads() const {
  if (zip_.Threads() <= 1 || zip_.FilesList().Count() == 0) return false;
  if (zip_.FilesList().Count() > 1) return true;
  return !bigSources_.empty() && bigSources_.front().second > kDeflatePieceSize;
}

int TRewriteRun::ZipListedFiles() {
  // The parallel run writes local headers before their data is done and
  // fills them in later: a stream is written by this thread alone.
  if (!Streaming() && WorthThreads()) return ZipFilesInParallel();
  int added = 0;
  for (int i = 0; i < zip_.FilesList().Count(); ++i) {
    const std::string name = zip_.FilesList()[i];
    auto entry = std::make_unique<TZipHeaderInfo>();
    if (!ZipOneFile(name, *entry)) continue;
    AppendEntry(std::move(entry));
    ++added;
    if (zip_.Dispose) disposeList_.Add(name);
  }
  return added;
}

// The entry moves into the new list's store, where it lives until the list
// takes it over (or, when it does not, until the run ends). Its local header
// is written by now, and nothing reads that header's extra field from
// memory again (a later rewrite copies it from the file), so it does not go
// with it.
void TRewriteRun::AppendEntry(std::unique_ptr<TZipHeaderInfo> entry) {
  entry->SetLocalExtra({});
  TZipHeaderInfo* kept = newList_->Keep(std::move(*entry));
  entry.reset();
  Names().Add(kept);
  ListEntry(*kept);
}

void TRewriteRun::ListNamedEntry(std::unique_ptr<TZipHeaderInfo> entry) {
  freshEntries_.push_back(std::move(entry));
  freshSorted_ = false;
  ListEntry(*freshEntries_.back());
}

void TRewriteRun::ListEntry(TZipHeaderInfo& entry) {
  newList_->Add(&entry);
  ++newEnd_.EntriesThisDisk;
  ++newEnd_.TotalEntries;
}

// The old entry at index goes into the new archive as it is.
void TRewriteRun::KeepOldEntry(TZipHeaderInfo& entry, int index) {
  TKeptEntry saved{};
  saved.localHeaderOffset = entry.LocalHeaderOffset;
  saved.index = static_cast<uint32_t>(index);
  saved.zip64Local = entry.Zip64Local;
  saved.flags = entry.Flags;
  saved.localExtraLength = entry.LocalExtraLength;
  keptEntries_.push_back(saved);
  if (entry.DiskNumberStart != 0)
    keptDisks_.emplace_back(static_cast<uint32_t>(index), entry.DiskNumberStart);
  if (keptFromOld_.empty()) keptFromOld_.assign(static_cast<size_t>(zip_.EntryCount()), false);
  keptFromOld_[static_cast<size_t>(index)] = true;
  CopyKeptEntry(entry);
  // Most kept entries keep their place and flags (all those before the first
  // change to the archive): only the others need their old values back.
  const TKeptEntry& last = keptEntries_.back();
  if (entry.LocalHeaderOffset == last.localHeaderOffset && entry.Flags == last.flags &&
      entry.LocalExtraLength == last.localExtraLength && entry.Zip64Local == last.zip64Local)
    keptEntries_.pop_back();
  NameKept(entry);
  ListEntry(entry);
}

// The old list keeps describing the old archive.
void TRewriteRun::RestoreKeptEntries() {
  RestoreRenamedEntries();
  for (const auto& k : keptEntries_) {
    TZipHeaderInfo& entry = *zip_.masterList_->Get(static_cast<int>(k.index));
    entry.LocalHeaderOffset = k.localHeaderOffset;
    entry.DiskNumberStart = 0;
    entry.Flags = k.flags;
    entry.LocalExtraLength = k.localExtraLength;
    entry.Zip64Local = k.zip64Local;
  }
  for (const auto& [index, disk] : keptDisks_)
    zip_.masterList_->Get(static_cast<int>(index))->DiskNumberStart = disk;
  keptEntries_.clear();
  keptDisks_.clear();
}

// The new list takes over its records: the fresh ones and the kept ones,
// which the old list gives up; the old records not kept are freed with it.
void TRewriteRun::TakeOverEntries() {
  if (zip_.masterList_) {
    newList_->ShareStore(*zip_.masterList_);
    for (int i = 0; i < zip_.masterList_->Count(); ++i) {
      const auto index = static_cast<size_t>(i);
      if (index >= keptFromOld_.size() || !keptFromOld_[index]) delete zip_.masterList_->Get(i);
    }
    zip_.masterList_->OwnsObjects = false;
  }
  keptEntries_.clear();
  keptDisks_.clear();
  renamed_.clear();  // the new names are the directory's now
  for (auto& entry : freshEntries_) static_cast<void>(entry.release());
  freshEntries_.clear();
  freshSorted_ = false;
  newList_->OwnsObjects = true;
}

void TRewriteRun::WriteCentralDirectory() {
  int64_t start = out_->Position();
  for (int i = 0; i < newList_->Count(); ++i) {
    TZipHeaderInfo& entry = *newList_->Get(i);
    if (IsKept(entry))
      WriteKeptCentral(*out_, entry, KeptName(entry));
    else
      entry.WriteCentral(*out_);
  }
  int64_t end = out_->Position();
  newEnd_.CentralStartDisk = static_cast<uint32_t>(zip_.currentDisk_);
  newEnd_.CentralDirOffset = static_cast<uint64_t>(start);
  newEnd_.CentralDirSize = static_cast<uint64_t>(end - start);
}

void TRewriteRun::FinishOutput() {
  newEnd_.ThisDisk = static_cast<uint32_t>(zip_.currentDisk_);
  newEnd_.Write(*out_);
  // The buffered stream ignores a failed flush when it is destroyed, so the
  // last piece is flushed here where a full disk can still fail the run.
  if (!out_->FlushBuffer()) throw ENotEnoughRoom("Not enough room to write archive");
  // The temporary file is about to replace the archive: it must be on disk
  // before the rename makes it the only copy.
  KeepTargetAttributes();
  if (outFile_ && (targetExists_ || zip_.FlushFilesOnClose) &&
      !platform::FlushFile(outFile_->Handle()))
    throw ENotEnoughRoom("Not enough room to write archive");
  zip_.deflateBuffers_.reset();
  out_.reset();
  outFile_.reset();
  forward_.reset();
  succeeded_ = true;
}

void TRewriteRun::DisposeSources() {
  for (const std::string& name : disposeList_) {
    bool skip = false;
    if (zip_.OnDisposeFile) zip_.OnDisposeFile(zip_, name, skip);
    if (skip) continue;
    if (!name.empty() && name.back() == '/')
      ::rmdir(name.c_str());  // only when empty: its files may be kept
    else
      platform::DeleteFile(name);
  }
}

void TRewriteRun::AdoptNewDirectory() {
  if (plan_.MakesSelfExtractor() || Streaming()) return;
  TakeOverEntries();
  zip_.ReleaseLists();
  zip_.endRecord_.Clear();
  zip_.endRecord_.Assign(newEnd_);
  zip_.endRecord_.CommentModified = false;
  zip_.masterList_ = std::move(newList_);
  zip_.viewList_ = zip_.masterList_.get();
  zip_.archiveStamp_ = zip_.FileStamp(zip_.ZipName());
  zip_.numberOfDisks_ = 1;
  zip_.ApplySortMode(savedSortMode_);
}

void TRewriteRun::EndRun(bool failed) {
  RestoreKeptEntries();
  zip_.deflateBuffers_.reset();
  source_.stream.reset();
  DropOutput();
  if (tookLock_) zip_.lock_.reset();
  zip_.SortMode = savedSortMode_;
  zip_.KeepZipOpen = savedKeepZipOpen_;
  if (failed && zip_.masterList_) zip_.ApplySortMode(zip_.SortMode);
  byName_.reset();
  if (!zip_.KeepZipOpen) zip_.archiveStream_.reset();
  zip_.busy_ = false;
  // A repair names no files: the list stays for the caller.
  if (!plan_.Repairs()) zip_.FilesList().Clear();
}

}  // namespace tarvex
