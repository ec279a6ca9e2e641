// SPDX-License-Identifier: MIT
// Adding one file or directory entry: local header with provisional values,
// the data (stored or compressed, encrypted while a password is set; see
// entry_encoder.h), then the local header again with the final sizes and
// CRC-32.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "platform/filetimes.h"
#include "zip/format/crc32.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/write/entry_encoder.h"
#include "zip/write/rewrite_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

// The file as lstat(2) sees it (its attributes) and as stat(2) does (its
// mode and kind): one call unless it is a link; false when it is gone or a
// directory.
bool LookAtSource(const std::string& name, struct stat& link, struct stat& target) {
  if (::lstat(name.c_str(), &link) != 0) return false;
  target = link;
  if (S_ISLNK(link.st_mode) && ::stat(name.c_str(), &target) != 0) return false;
  return !S_ISDIR(target.st_mode);
}

// Version made by: format version 2.0 on host 3 (Unix). Peers take names
// from host 3 as they are (from host 0 Info-ZIP unzip converts them out of
// the OEM code page even when flag bit 11 says UTF-8) and restore the
// permission bits kept in the high 16 bits of the external attributes.
constexpr uint16_t kMadeByUnix = (3 << 8) | 20;

uint32_t UnixModeBits(const std::string& name, uint32_t fallback) {
  struct stat st;
  return (::stat(name.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_mode) & 0xFFFF : fallback)
         << 16;
}

}  // namespace

bool TRewriteRun::ZipOneFile(const std::string& name, TZipHeaderInfo& entry) {
  bool directory = !name.empty() && name.back() == '/';
  if (directory) return AddDirectoryEntry(name, entry);
  struct stat st;
  if (zip_.StoreSymLinks && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return AddLinkEntry(name, entry);
  return AddFileEntry(name, entry);
}

bool TRewriteRun::AddDirectoryEntry(const std::string& name, TZipHeaderInfo& entry) {
  if (!NameDirectoryEntry(name, entry)) return false;
  WriteDirectoryEntry(name, entry);
  return true;
}

bool TRewriteRun::NameDirectoryEntry(const std::string& name, TZipHeaderInfo& entry) {
  const std::optional<int64_t> modified = platform::FileModTime(ExcludeTrailingSlash(name));
  zip_.StampSourceTime(entry, modified ? *modified : static_cast<int64_t>(::time(nullptr)));
  entry.CRC32 = 0;
  entry.CompressedSize = entry.UncompressedSize = 0;
  entry.CompressionMethod = 0;
  entry.ExternalAttributes =
      platform::faArchive | UnixModeBits(ExcludeTrailingSlash(name), S_IFDIR | 0755);
  entry.Flags = 0;
  if (!NameEntry(name, entry, 0)) return false;
  entry.InternalAttributes = 0;
  return true;
}

void TRewriteRun::WriteDirectoryEntry(const std::string& name, TZipHeaderInfo& entry) {
  entry.WriteLocal(*out_);
  if (zip_.OnEndZip) zip_.OnEndZip(zip_, name, 0, 0, out_->Position());
}

bool TRewriteRun::AddFileEntry(const std::string& name, TZipHeaderInfo& entry) {
  return OpenSourceEntry(name, entry) && WriteOpenedFile(name, entry, zip_.EncodeSettingsFor(name));
}

// The file opened into source_, written by this thread (a run on one thread,
// or a file a parallel run does not hand to a worker).
bool TRewriteRun::WriteOpenedFile(const std::string& name, TZipHeaderInfo& entry,
                                  const TEncodeSettings& settings) {
  const bool written = WriteFileData(entry, settings);
  source_.stream.reset();
  if (written) FileEntryWritten(name, entry);
  return written;
}

// Every file entry ends here, whoever encoded it. The archive bit has no
// Linux counterpart, so ResetArchiveBitOnZip has nothing to clear.
void TRewriteRun::FileEntryWritten(const std::string& name, const TZipHeaderInfo& entry) {
  if (zip_.OnEndZip)
    zip_.OnEndZip(zip_, name, entry.UncompressedSize, entry.CompressedSize, out_->Position());
}

// Opens the file into source_ and names its entry; false when it is gone,
// cannot be opened (and the handler does not retry), or is skipped.
bool TRewriteRun::OpenSourceEntry(const std::string& name, TZipHeaderInfo& entry) {
  struct stat link;
  struct stat target;
  if (!LookAtSource(name, link, target)) {
    if (::lstat(name.c_str(), &link) != 0) ReportProblem(name, TSourceProblem::Vanished);
    return false;
  }
  entry.ExternalAttributes = static_cast<uint32_t>(platform::AttributesOf(name, link)) & 0xFF;
  entry.ExternalAttributes |= (static_cast<uint32_t>(target.st_mode) & 0xFFFF) << 16;
  for (bool again = false;; again = true) {
    try {
      if (again && !LookAtSource(name, link, target)) target.st_mode = 0;
      if (!S_ISREG(target.st_mode)) throw EFOpenError("Not a regular file: " + name);
      source_.stream = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone);
      break;
    } catch (const EFOpenError&) {
      bool retry = false;
      if (zip_.OnSkippingFile) zip_.OnSkippingFile(zip_, skOpenFailed, name, -1, retry);
      if (!retry) return false;
    }
  }
  struct stat opened;
  if (::fstat(source_.stream->Handle(), &opened) != 0) opened = target;
  source_.name = name;
  source_.size = static_cast<int64_t>(opened.st_size);
  zip_.StampSourceTime(entry, static_cast<int64_t>(opened.st_mtim.tv_sec));
  entry.UncompressedSize = static_cast<uint64_t>(source_.size);
  entry.Zip64Local = MayPassClassicSizes(entry.UncompressedSize);
  if (!NameEntry(name, entry, source_.size)) {
    source_.stream.reset();
    return false;
  }
  return true;
}

// Names the entry and asks about it; false (with the file's bytes taken off
// the total) when it is a duplicate or the handler skips it.
bool TRewriteRun::NameEntry(std::string name, TZipHeaderInfo& entry, int64_t size) {
  if (zip_.Store83Names) name = ShortPathName(name);
  OemRoundTrip(name);
  bool directory = name.back() == '/';
  std::string file = directory ? std::string() : ExtractFileName(name);
  SwapSlashes(file);  // a backslash in a Linux name stays part of it (fsutil/pathutil.h)
  entry.SetFileName(file);
  entry.SetDirectoryName(zip_.StoredDirectory(name));
  entry.InternalAttributes = 2;
  entry.VersionMadeBy = kMadeByUnix;
  entry.DiskNumberStart = static_cast<uint16_t>(zip_.currentDisk_);
  if (entry.FullName().empty()) {
    totalBytes_ -= size;  // a directory entry without a stored path names nothing
    return false;
  }
  if (Names().Contains(entry)) {
    bool retry = false;
    if (zip_.OnSkippingFile) zip_.OnSkippingFile(zip_, skFileExists, name, -1, retry);
    totalBytes_ -= size;
    return false;
  }
  bool skip = false;
  if (zip_.OnStartZip) zip_.OnStartZip(zip_, name, entry, skip);
  if (skip) totalBytes_ -= size;
  return !skip;
}

// The file's time, or LatestTime when the file is newer than that.
void TZORAzi::StampSourceTime(TZipHeaderInfo& entry, int64_t unixTime) const {
  if (LatestTime && unixTime > *LatestTime) unixTime = *LatestTime;
  entry.StampTime(ClampDosDateTime(platform::UnixTimeToDos(static_cast<time_t>(unixTime))),
                  unixTime);
}

void TRewriteRun::PatchLocalHeader(TZipHeaderInfo& entry) {
  const int64_t end = out_->Position();
  out_->Seek(static_cast<int64_t>(entry.LocalHeaderOffset), soBeginning);
  entry.WriteLocal(*out_);
  out_->Seek(end, soBeginning);
}

// A signal handler, another thread or the host may have asked for a cancel.
void TZORAzi::CheckCancel() {
  if (CancelRequested()) throw EUserCanceled("User Aborted Operation");
}

}  // namespace tarvex
