// The writer's properties and its core rewrite routine, ProcessArchive.
//
// A run goes: gather the files, open the output (the archive itself when it
// is new, else a temporary file), carry the old entries over, compress the new
// files, write the central directory, and only then put the result in place.
// Whatever goes wrong before that last step deletes the output and leaves
// the existing archive untouched.
#include "zip/zorazi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/write/zorazi_run.h"

namespace tarvex {

TZORAzi::TZORAzi() = default;

TZORAzi::~TZORAzi() = default;

// ---- Properties ----------------------------------------------------------

void TZORAzi::SetPackLevel(int value) {
  packLevel_ = value < 0 ? 0 : value > 9 ? 9 : value;
}

void TZORAzi::SetStorePaths(bool value) {
  if (value == storePaths_) return;
  storePaths_ = value;
  if (!value) {
    storeVolumes_ = false;
    relativePaths_ = false;
  }
}

void TZORAzi::SetRelativePaths(bool value) {
  if (value == relativePaths_) return;
  relativePaths_ = value;
  if (value) {
    storePaths_ = true;
    Recurse = true;
  }
}

void TZORAzi::SetStoreVolumes(bool value) {
  if (value == storeVolumes_) return;
  storeVolumes_ = value;
  if (value) storePaths_ = true;
}

void TZORAzi::SetZipName(const std::string& value) {
  // Leaving an archive whose comments were edited writes them first.
  if (endRecord_.CommentModified && !zipName_.empty() && value != zipName_) SaveModifiedArchive();
  TVODIzOra::SetZipName(value);
}

void TZORAzi::Assign(const TZORAzi& o) {
  TVODIzOra::Assign(o);
  packLevel_ = o.packLevel_;
  Method = o.Method;
  Encryption = o.Encryption;
  BufferLimit = o.BufferLimit;
  Recurse = o.Recurse;
  Dispose = o.Dispose;
  storePaths_ = o.storePaths_;
  relativePaths_ = o.relativePaths_;
  storeVolumes_ = o.storeVolumes_;
  ZipAction = o.ZipAction;
  multiZipInfo_ = o.multiZipInfo_;
  Store83Names = o.Store83Names;
  TempPath = o.TempPath;
  RewriteInPlace = o.RewriteInPlace;
  SkipIfArchiveBitNotSet = o.SkipIfArchiveBitNotSet;
  ResetArchiveBitOnZip = o.ResetArchiveBitOnZip;
  excludeList_.Assign(o.excludeList_);
  noCompressList_.Assign(o.noCompressList_);
  AddDirEntriesOnRecurse = o.AddDirEntriesOnRecurse;
  OnStartZip = o.OnStartZip;
  OnStartZipInfo = o.OnStartZipInfo;
  OnEndZip = o.OnEndZip;
  OnDisposeFile = o.OnDisposeFile;
  OnDeleteEntry = o.OnDeleteEntry;
  OnNoSuchFile = o.OnNoSuchFile;
  OnZipComplete = o.OnZipComplete;
  OnUpdate = o.OnUpdate;
}

// ---- Operations ----------------------------------------------------------

int TZORAzi::CompressFiles() {
  int count = ProcessArchive();
  if (OnZipComplete) OnZipComplete(*this, count);
  return count;
}

void TZORAzi::SaveModifiedArchive() {
  if (!endRecord_.CommentModified) return;
  FilesList().Clear();
  ProcessArchive();
  endRecord_.CommentModified = false;
  ReadDirectory();
}

static bool Blank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

int TZORAzi::ProcessArchive() {
  return Rewrite(TRewritePlan{});
}

int TZORAzi::Rewrite(TRewritePlan plan) {
  if (Blank(ZipName())) return 0;
  if (busy_) throw EFatalUnzipError("The archive component is busy with another operation");
  if (multiZipInfo_.MultiMode != mmNone) CheckVolumeSettings();
  TRunScope scope(*this);  // declared first: a cancel is dropped once the run has ended
  summary_ = TRewriteSummary{};
  summary_.Archive = OutputTarget(plan.destination);
  // The lock is held from before the old directory is read until the new
  // file has taken its place.
  const bool tookLock = !lock_;
  if (tookLock) lock_ = std::make_unique<TArchiveLock>(summary_.Archive, LockWaitSeconds, &cancel_);
  RemoveAbandonedFiles(summary_.Archive);
  TRunState run;
  run.plan = std::move(plan);
  run.tookLock = tookLock;
  BeginRun(run);
  try {
    run.adding = run.plan.TakesFiles() && FilesList().Count() > 0;
    if (run.adding) GatherFiles(run);
    if (run.adding && FilesList().Count() == 0)
      throw ENothingToDo("Nothing to do: no file to add was found (" + ZipName() + ")");
    OpenOutput(run);
    if (run.plan.TakesFiles()) {
      AnnounceFiles(run);
      run.added = ZipListedFiles(run);
      run.result += run.added;
    }
    if (ChangesArchive(run)) {
      WriteCentralDirectory(run);
      FinishOutput(run);
      SwapIntoPlace(run);
      if (multiZipInfo_.MultiMode != mmNone) SplitIntoVolumes(run);
      AdoptNewDirectory(run);
      if (multiZipInfo_.MultiMode != mmNone) ForgetVolumeDirectory();
    } else if (masterList_) {
      RestoreKeptEntries(run);
      ApplySortMode(run.savedSortMode);
    }
    DisposeSources(run);
    Summarize(run);
  } catch (...) {
    EndRun(run, true);
    throw;
  }
  EndRun(run, false);
  return run.result;
}

void TZORAzi::LockArchive() {
  if (!lock_) lock_ = std::make_unique<TArchiveLock>(OutputTarget(), LockWaitSeconds, &cancel_);
}

// A rewrite that would only copy the old entries as they are is not made:
// the archive keeps its bytes and its time stamp.
bool TZORAzi::ChangesArchive(const TRunState& run) const {
  if (run.plan.MakesSelfExtractor() || !run.plan.destination.empty()) return true;
  // Every file found failed to be read: no empty archive is left behind.
  if (!run.updating) return !run.adding || run.result > 0;
  return run.result > 0 || run.dropped > 0 || endRecord_.CommentModified;
}

void TZORAzi::Summarize(const TRunState& run) {
  summary_.Added = run.added;
  summary_.Replaced = run.replaced;
  summary_.Removed = run.plan.Removes() ? run.result : 0;
  summary_.Dropped = run.dropped;
  summary_.Kept = run.kept;
  summary_.Created = !run.targetExists;
  summary_.Written = run.placed || multiZipInfo_.MultiMode != mmNone;
}

void TZORAzi::BeginRun(TRunState& run) {
  busy_ = true;
  zrun_ = &run;
  currentDisk_ = 0;
  run.savedSortMode = SortMode;
  run.savedKeepZipOpen = KeepZipOpen;
  KeepZipOpen = true;
  SortMode = ByNone;
  if (masterList_) ApplySortMode(ByNone);
  deflateBuffers_ = std::make_unique<TDeflateBuffers>();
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

void TZORAzi::OpenOutput(TRunState& run) {
  // A volume set is always written anew, whole, to a temporary file first.
  run.updating = platform::FileExists(ZipName()) && multiZipInfo_.MultiMode == mmNone;
  CreateOutput(run);
  run.out = std::make_unique<TS_BufferStream>(run.outFile.get(), kArchiveWriteBufferSize);
  if (run.plan.MakesSelfExtractor() && run.plan.stub)
    run.out->CopyFrom(*run.plan.stub, 0);  // offsets then count the stub
  run.newList = std::make_unique<TSortedZip>(dupError, false);
  if (run.updating) {
    OpenArchiveFile();
    if (NumberOfDisks() > 1 || GetMultiMode() != mmNone || IsJoinedSet())
      throw EBadZipFile("A multi-volume archive cannot be updated: " + ZipName());
    // The new archive holds exactly the entries read: a directory read short
    // of its count would drop the rest for good.
    if (!DirectoryRebuilt() &&
        static_cast<uint64_t>(EntryCount()) < static_cast<uint64_t>(EndRecord().TotalEntries))
      throw EBadZipFile("The directory of " + ZipName() +
                        " could not be read completely; the archive was left as it was");
    if (!DirectoryRebuilt() && UnlistedLocalHeaderAtStart(*archiveStream_, *this))
      throw EBadZipFile("The directory of " + ZipName() +
                        " does not list the entry at the start of the file");
    CopyPrefix(run);  // kept entries then move by nothing: their offsets stay valid
  }
  ReserveRunLists(run);
  StartEndRecord(run);
  if (run.updating) run.result += MergeExistingEntries(run);
}

// The lists of the run take their full size at once (the old entries and
// the files gathered): growing by doubling holds the old and the new block
// together, and the old directory is in memory by then. So this waits for
// the old directory to be read.
void TZORAzi::ReserveRunLists(TRunState& run) {
  const int old = run.updating && masterList_ ? masterList_->Count() : 0;
  const int incoming = run.plan.TakesFiles() ? FilesList().Count() : 0;
  if (incoming > 0) run.Names().Reserve(static_cast<size_t>(old) + static_cast<size_t>(incoming));
  run.keptEntries.reserve(static_cast<size_t>(old));
  if (Threads() > 1) run.freshEntries.reserve(static_cast<size_t>(incoming));
  run.newList->SetCapacity(
      static_cast<int>(std::min<int64_t>(int64_t{old} + incoming, kMaxListCapacity)));
}

void TZORAzi::StartEndRecord(TRunState& run) {
  if (!run.updating && !endRecord_.CommentModified) return;
  if (run.updating) ArchiveComment();  // loads it when it has not been read yet
  run.newEnd.Assign(endRecord_);
  run.newEnd.ThisDisk = run.newEnd.CentralStartDisk = 0;
  run.newEnd.EntriesThisDisk = run.newEnd.TotalEntries = 0;
  run.newEnd.CommentModified = false;
}

void TZORAzi::AnnounceFiles(TRunState& run) {
  if (FilesList().Count() == 0 || !OnStartZipInfo) return;
  bool stopNow = false;
  OnStartZipInfo(*this, FilesList().Count(), run.totalBytes, run.newEnd, stopNow);
  if (stopNow) throw EUserCanceled("User canceled Zip operation");
}

int TZORAzi::ZipListedFiles(TRunState& run) {
  if (Threads() > 1 && FilesList().Count() > 1) return ZipFilesInParallel(run);
  int added = 0;
  for (int i = 0; i < FilesList().Count(); ++i) {
    const std::string name = FilesList()[i];
    auto entry = std::make_unique<TZipHeaderInfo>();
    if (!ZipOneFile(run, name, *entry)) continue;
    AppendEntry(run, std::move(entry));
    ++added;
    if (Dispose) run.disposeList.Add(name);
  }
  return added;
}

// The entry moves into the new list's store, where it lives until the list
// takes it over (or, when it does not, until the run ends). Its local header
// is written by now, and nothing reads that header's extra field from
// memory again (a later rewrite copies it from the file), so it does not go
// with it.
void TZORAzi::AppendEntry(TRunState& run, std::unique_ptr<TZipHeaderInfo> entry) {
  entry->SetLocalExtra({});
  TZipHeaderInfo* kept = run.newList->Keep(std::move(*entry));
  entry.reset();
  run.Names().Add(kept);
  ListEntry(run, *kept);
}

void TZORAzi::ListNamedEntry(TRunState& run, std::unique_ptr<TZipHeaderInfo> entry) {
  run.freshEntries.push_back(std::move(entry));
  run.freshSorted = false;
  ListEntry(run, *run.freshEntries.back());
}

void TZORAzi::ListEntry(TRunState& run, TZipHeaderInfo& entry) {
  run.newList->Add(&entry);
  ++run.newEnd.EntriesThisDisk;
  ++run.newEnd.TotalEntries;
}

// The old entry at index goes into the new archive as it is.
void TZORAzi::KeepOldEntry(TRunState& run, TZipHeaderInfo& entry, int index) {
  TRunState::TKeptEntry saved{};
  saved.localHeaderOffset = entry.LocalHeaderOffset;
  saved.index = static_cast<uint32_t>(index);
  saved.zip64Local = entry.Zip64Local;
  saved.flags = entry.Flags;
  saved.localExtraLength = entry.LocalExtraLength;
  run.keptEntries.push_back(saved);
  if (entry.DiskNumberStart != 0)
    run.keptDisks.emplace_back(static_cast<uint32_t>(index), entry.DiskNumberStart);
  if (run.keptFromOld.empty()) run.keptFromOld.assign(static_cast<size_t>(EntryCount()), false);
  run.keptFromOld[static_cast<size_t>(index)] = true;
  CopyKeptEntry(run, entry);
  // Most kept entries keep their place and flags (all those before the first
  // change to the archive): only the others need their old values back.
  const TRunState::TKeptEntry& last = run.keptEntries.back();
  if (entry.LocalHeaderOffset == last.localHeaderOffset && entry.Flags == last.flags &&
      entry.LocalExtraLength == last.localExtraLength && entry.Zip64Local == last.zip64Local)
    run.keptEntries.pop_back();
  run.NameKept(entry);
  ListEntry(run, entry);
}

// The old list keeps describing the old archive.
void TZORAzi::RestoreKeptEntries(TRunState& run) {
  for (const auto& k : run.keptEntries) {
    TZipHeaderInfo& entry = *masterList_->Get(static_cast<int>(k.index));
    entry.LocalHeaderOffset = k.localHeaderOffset;
    entry.DiskNumberStart = 0;
    entry.Flags = k.flags;
    entry.LocalExtraLength = k.localExtraLength;
    entry.Zip64Local = k.zip64Local;
  }
  for (const auto& [index, disk] : run.keptDisks)
    masterList_->Get(static_cast<int>(index))->DiskNumberStart = disk;
  run.keptEntries.clear();
  run.keptDisks.clear();
}

// The new list takes over its records: the fresh ones and the kept ones,
// which the old list gives up; the old records not kept are freed with it.
void TZORAzi::TakeOverEntries(TRunState& run) {
  if (masterList_) {
    run.newList->ShareStore(*masterList_);
    for (int i = 0; i < masterList_->Count(); ++i) {
      const auto index = static_cast<size_t>(i);
      if (index >= run.keptFromOld.size() || !run.keptFromOld[index]) delete masterList_->Get(i);
    }
    masterList_->OwnsObjects = false;
  }
  run.keptEntries.clear();
  run.keptDisks.clear();
  for (auto& entry : run.freshEntries) static_cast<void>(entry.release());
  run.freshEntries.clear();
  run.freshSorted = false;
  run.newList->OwnsObjects = true;
}

void TZORAzi::WriteCentralDirectory(TRunState& run) {
  int64_t start = run.out->Position();
  for (int i = 0; i < run.newList->Count(); ++i) {
    TZipHeaderInfo& entry = *run.newList->Get(i);
    if (run.IsKept(entry))
      WriteKeptCentral(*run.out, entry, run.KeptName(entry));
    else
      entry.WriteCentral(*run.out);
  }
  int64_t end = run.out->Position();
  run.newEnd.CentralStartDisk = static_cast<uint32_t>(currentDisk_);
  run.newEnd.CentralDirOffset = static_cast<uint64_t>(start);
  run.newEnd.CentralDirSize = static_cast<uint64_t>(end - start);
}

void TZORAzi::FinishOutput(TRunState& run) {
  run.newEnd.ThisDisk = static_cast<uint32_t>(currentDisk_);
  run.newEnd.Write(*run.out);
  // The buffered stream ignores a failed flush when it is destroyed, so the
  // last piece is flushed here where a full disk can still fail the run.
  if (!run.out->FlushBuffer()) throw ENotEnoughRoom("Not enough room to write archive");
  // The temporary file is about to replace the archive: it must be on disk
  // before the rename makes it the only copy.
  KeepTargetAttributes(run);
  if ((run.targetExists || FlushFilesOnClose) && !platform::FlushFile(run.outFile->Handle()))
    throw ENotEnoughRoom("Not enough room to write archive");
  deflateBuffers_.reset();
  run.out.reset();
  run.outFile.reset();
  run.succeeded = true;
}

void TZORAzi::DisposeSources(TRunState& run) {
  for (const std::string& name : run.disposeList) {
    bool skip = false;
    if (OnDisposeFile) OnDisposeFile(*this, name, skip);
    if (skip) continue;
    if (!name.empty() && name.back() == '/')
      ::rmdir(name.c_str());  // only when empty: its files may be kept
    else
      platform::DeleteFile(name);
  }
}

void TZORAzi::AdoptNewDirectory(TRunState& run) {
  if (run.plan.MakesSelfExtractor()) return;
  TakeOverEntries(run);
  ReleaseLists();
  endRecord_.Clear();
  endRecord_.Assign(run.newEnd);
  endRecord_.CommentModified = false;
  masterList_ = std::move(run.newList);
  viewList_ = masterList_.get();
  archiveStamp_ = FileStamp(ZipName());
  numberOfDisks_ = 1;
  ApplySortMode(run.savedSortMode);
}

void TZORAzi::EndRun(TRunState& run, bool failed) {
  RestoreKeptEntries(run);
  deflateBuffers_.reset();
  run.source.stream.reset();
  DropOutput(run);
  if (run.tookLock) lock_.reset();
  SortMode = run.savedSortMode;
  KeepZipOpen = run.savedKeepZipOpen;
  if (failed && masterList_) ApplySortMode(SortMode);
  run.byName.reset();
  if (!KeepZipOpen) archiveStream_.reset();
  busy_ = false;
  zrun_ = nullptr;
  // A repair names no files: the list stays for the caller.
  if (!run.plan.Repairs()) FilesList().Clear();
}

}  // namespace tarvex
