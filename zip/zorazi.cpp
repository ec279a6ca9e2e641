// SPDX-License-Identifier: MIT
// The writer's properties and its operations. Each operation describes what
// it wants in a TRewritePlan and hands it to a TRewriteRun
// (zip/write/rewrite_run.h), which does the work; the component holds the
// lock and the busy state around it.
#include "zip/zorazi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/codec/deflate.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/write/rewrite_run.h"

namespace tarvex {

TZORAzi::TZORAzi() = default;

TZORAzi::~TZORAzi() = default;

// ---- Properties ----------------------------------------------------------

static_assert(TZORAzi::kHighestPackLevel == kHighestDeflateLevel);

void TZORAzi::SetPackLevel(int value) {
  packLevel_ = value < 0 ? 0 : value > kHighestPackLevel ? kHighestPackLevel : value;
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
  ArchiveFolder = o.ArchiveFolder;
  TempPath = o.TempPath;
  RewriteInPlace = o.RewriteInPlace;
  SkipIfArchiveBitNotSet = o.SkipIfArchiveBitNotSet;
  ResetArchiveBitOnZip = o.ResetArchiveBitOnZip;
  excludeList_.Assign(o.excludeList_);
  noCompressList_.Assign(o.noCompressList_);
  AddDirEntriesOnRecurse = o.AddDirEntriesOnRecurse;
  SortNames = o.SortNames;
  LatestTime = o.LatestTime;
  StoreSymLinks = o.StoreSymLinks;
  RandomSource = o.RandomSource;
  LockWaitSeconds = o.LockWaitSeconds;
  OnStartZip = o.OnStartZip;
  OnStartZipInfo = o.OnStartZipInfo;
  OnEndZip = o.OnEndZip;
  OnDisposeFile = o.OnDisposeFile;
  OnDeleteEntry = o.OnDeleteEntry;
  OnNoSuchFile = o.OnNoSuchFile;
  OnZipComplete = o.OnZipComplete;
  OnUpdate = o.OnUpdate;
  OnRecursingFile = o.OnRecursingFile;
  OnSourceProblem = o.OnSourceProblem;
  OnPrepareNextDisk = o.OnPrepareNextDisk;
  OnTemporaryFile = o.OnTemporaryFile;
  OnUncheckedEntry = o.OnUncheckedEntry;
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
  TRewriteRun run(*this, std::move(plan), tookLock);
  return run.Execute();
}

void TZORAzi::LockArchive() {
  if (!lock_) lock_ = std::make_unique<TArchiveLock>(OutputTarget(), LockWaitSeconds, &cancel_);
}

}  // namespace tarvex
