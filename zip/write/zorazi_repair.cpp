// SPDX-License-Identifier: MIT
// Repairing an archive: find every entry that is still there (by scanning
// for local headers when the end record or the central directory is gone),
// test each one, and rebuild a new archive from those that passed. The
// damaged file is only read: the result goes to another file, through the
// same temporary-file-and-rename path as every rewrite.
#include <sys/stat.h>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/crypto/zipcrypt.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
    return ExpandFileName(a) == ExpandFileName(b);
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Shows the busy cursor for one phase and hides it on every way out.
class BusyCursor {
 public:
  explicit BusyCursor(THost& host) : host_(host) { host_.SetBusyCursor(true); }
  ~BusyCursor() { host_.SetBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  THost& host_;
};

}  // namespace

// Reads the directory under the repair mark, which rebuilds it from the
// local headers when the end record cannot be found or the central
// directory is unreadable, then tests every entry. A test that cannot even
// run (data cut off, a header pointing past the end) leaves the entry bad.
int TZORAzi::RepairArchive(const std::string& damagedName, const std::string& repairedName) {
  if (!damagedName.empty()) {
    SetZipName(damagedName);
  } else if (EntryCount() == 0 || !DirectoryRebuilt()) {
    try {
      SetZipName(ExtractFilePath(ZipName()) + "?");
    } catch (const EUserCanceled&) {
      return 0;
    }
  }
  // Entries are tested also when the name was given: copying entries
  // unchecked would carry corrupt data into the "repaired" archive.
  repairMark_ = true;
  int intact = 0;
  TDamagedEntries damaged;
  try {
    BusyCursor busy(*host_);
    ReadDirectory();
    intact = TestEveryEntry();
    damaged = TDamagedEntries::FromTests(masterList_.get());
    intact += KeepUntestableEntries(damaged);
  } catch (...) {
    repairMark_ = false;
    throw;
  }
  repairMark_ = false;
  if (intact == 0) return 0;  // nothing to save: no file is written

  std::string dest = repairedName;
  if (dest.empty()) {
    std::string dir = ExtractFilePath(ZipName());
    dest = platform::DirectoryExists(dir) ? dir : "/";
    if (!host_->OpenFileDialog("Select a new name for the fixed file.", "Zip Files (*.ZIP)", dest))
      return 0;
  }
  if (SameFile(dest, ZipName()))
    throw EFCreateError("The repaired archive must not replace the damaged one: " + dest);
  return Rebuild(dest, std::move(damaged));
}

// Without the right password an encrypted entry cannot be checked: its
// CRC-32 is of the decrypted data. Dropping it would lose a file that may
// well be intact, so one whose data is all there is kept as it is, and
// OnUncheckedEntry says so. An entry the password does open and that then
// fails its check is damaged and stays out.
int TZORAzi::KeepUntestableEntries(TDamagedEntries& damaged) {
  OpenArchiveFile();
  const int64_t size = archiveStream_->Size();
  int kept = 0;
  for (int i = 0; i < EntryCount(); ++i) {
    TZipHeaderInfo& e = EntryAt(i);
    if (!damaged.Contains(i) || !e.IsEncrypted()) continue;
    const int64_t dataStart = EntryDataStart(e);
    if (dataStart < 0 || dataStart + static_cast<int64_t>(e.CompressedSize) > size) continue;
    if (PasswordOpens(e, dataStart)) continue;
    damaged.Remove(i);
    ++kept;
    if (OnUncheckedEntry) OnUncheckedEntry(*this, i);
  }
  ReleaseArchiveFile();
  return kept;
}

// The offset of the entry's data behind its local header; -1 when no local
// header is where the entry says.
int64_t TZORAzi::EntryDataStart(const TZipHeaderInfo& e) {
  uint8_t h[kLocalHeaderSize];
  archiveStream_->Seek(static_cast<int64_t>(e.LocalHeaderOffset), soBeginning);
  if (archiveStream_->Read(h, kLocalHeaderSize) != kLocalHeaderSize || GetU32(h) != kLocalHeaderSig)
    return -1;
  return static_cast<int64_t>(e.LocalHeaderOffset) + LocalHeaderLengths(h).HeaderSize();
}

bool TZORAzi::PasswordOpens(const TZipHeaderInfo& e, int64_t dataStart) {
  if (Password.empty() || e.CompressedSize < kEncryptionHeaderSize) return false;
  uint8_t header[kEncryptionHeaderSize];
  archiveStream_->Seek(dataStart, soBeginning);
  if (archiveStream_->Read(header, kEncryptionHeaderSize) !=
      static_cast<int64_t>(kEncryptionHeaderSize))
    return false;
  TZipCrypt crypt;
  return crypt.CheckPassword(Password, header, PasswordCheckByte(e.Flags, e.CRC32, e.DosDateTime));
}

// The list of files to add is no part of a repair: it stays as it was.
int TZORAzi::Rebuild(const std::string& dest, TDamagedEntries damaged) {
  TRewritePlan plan;
  plan.kind = TRewriteKind::Repair;
  plan.destination = dest;
  plan.damaged = std::move(damaged);
  int written = 0;
  {
    BusyCursor busy(*host_);
    Rewrite(std::move(plan));
    written = masterList_ ? masterList_->Count() : 0;
  }
  SetZipName(dest);
  return written;
}

}  // namespace tarvex
