// SPDX-License-Identifier: MIT
// Archives without a findable end record, and archives over several volumes:
// the configuration file that can stand in for a missing end record, the
// rebuild of a directory from local headers, and the volume switch.
#include <algorithm>
#include <functional>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/io/joined_stream.h"
#include "zip/vodizora.h"

namespace tarvex {

std::string TVODIzOra::ConfigFileName() const {
  return ChangeFileExt(zipName_, ".zfc");
}

bool TVODIzOra::LocateConfigFile(std::unique_ptr<TLFNFileStream>& config) {
  std::string name = ConfigFileName();
  if (name == zipName_ || !FileExists(name)) return false;
  config = std::make_unique<TLFNFileStream>(name, StreamBufferSize, false,
                                            fmOpenRead | fmShareDenyWrite);
  if (endRecord_.Locate(*config) && config->Size() > 0) return true;
  config.reset();
  endRecord_.Clear();
  return false;
}

void TVODIzOra::HandleMissingEnd() {
  if (!repairMark_) {
    if (OnInCompleteZip) OnInCompleteZip(*this, IncompleteZipMode);
    if (IncompleteZipMode == izAssumeNotAZip) throw ENotAZipFile("Not a valid zip file!");
    if (IncompleteZipMode == izAssumeMulti) throw EIncompleteZip("Incomplete Zip File");
  }
  if (!ScanLocalHeaders()) {
    host_->SetBusyCursor(false);
    CloseArchive();
    throw EBadZipFile("Not a valid zip file!");
  }
  directoryWarnings_.push_back(
      "no end of central directory record: entries were found from their local headers");
}

// Finds the next local header signature whose "version needed" has a host
// byte below 10; leaves the stream at the signature.
// check is called for every 64 KiB scanned.
static bool FindLocalHeader(TS_BufferStream& s, const std::function<void()>& check) {
  uint8_t b;
  for (int64_t n = 0; s.ReadByte(b); ++n) {
    if ((n & 0xFFFF) == 0) check();
    if (b != 'P') continue;
    uint8_t rest[5];
    int64_t at = s.Position();
    if (s.Read(rest, 5) != 5) return false;
    if (rest[0] == 'K' && rest[1] == 3 && rest[2] == 4 && rest[4] < 10) {
      s.Seek(at - 1, soBeginning);
      return true;
    }
    s.Seek(at, soBeginning);
  }
  return false;
}

// An entry written to a pipe has zero sizes in its local header and the real
// ones in a data descriptor after the data. Stepping by the header's sizes
// would stop the scan at the first such entry, so the data is searched for a
// descriptor whose compressed size matches the distance travelled. Behind a
// local header with a Zip64 field the descriptor's sizes have 8 bytes.
static bool FindDataDescriptor(TS_BufferStream& s, TZipHeaderInfo& e) {
  int64_t dataStart = s.Position();
  const int size = e.DataDescriptorSize();
  uint8_t b;
  while (s.ReadByte(b)) {
    if (b != 'P') continue;
    int64_t at = s.Position() - 1;
    uint8_t d[24];
    if (s.Read(d + 1, size - 1) != size - 1) return false;
    d[0] = 'P';
    const uint64_t packed = e.Zip64Local ? GetU64(d + 8) : GetU32(d + 8);
    if (GetU32(d) == kDataDescriptorSig && packed == static_cast<uint64_t>(at - dataStart)) {
      e.CRC32 = GetU32(d + 4);
      e.CompressedSize = packed;
      e.UncompressedSize = e.Zip64Local ? GetU64(d + 16) : GetU32(d + 12);
      s.Seek(at + size, soBeginning);
      return true;
    }
    s.Seek(at + 1, soBeginning);
  }
  return false;
}

bool TVODIzOra::ScanLocalHeaders() {
  if (directoryRebuilt_) return false;
  directoryRebuilt_ = true;
  ReleaseLists();
  TS_BufferStream& s = *archiveStream_;
  s.Seek(SameText(ExtractFileExt(zipName_), ".EXE") ? 14000 : 0, soBeginning);
  if (!FindLocalHeader(s, [this] { CheckDirectoryCancel(); })) return false;
  masterList_ = std::make_unique<TSortedZip>(dupError);
  viewList_ = masterList_.get();
  for (int64_t n = 0;; ++n) {
    if ((n & 255) == 0) CheckDirectoryCancel();
    auto e = std::make_unique<TZipHeaderInfo>();
    if (!e->ReadLocal(s, Charset)) break;
    const auto start = static_cast<int64_t>(e->LocalHeaderOffset) + e->LocalSize();
    const int64_t next = start + static_cast<int64_t>(e->CompressedSize);
    bool streamed = e->HasDataDescriptor() && e->CompressedSize == 0;
    s.Seek(start, soBeginning);
    if (streamed) {
      if (!FindDataDescriptor(s, *e)) break;
    } else {
      s.Seek(next + (e->HasDataDescriptor() ? e->DataDescriptorSize() : 0), soBeginning);
    }
    try {
      masterList_->Add(e.get());
    } catch (EListError&) {
      break;
    }
    e.release();
  }
  endRecord_.ThisDisk = 0;
  endRecord_.CentralDirOffset = static_cast<uint64_t>(s.Position());
  endRecord_.TotalEntries = static_cast<uint64_t>(masterList_->Count());
  currentDisk_ = 0;
  numberOfDisks_ = 1;
  return true;
}

// A writer that starts a new volume between the Zip64 end record and its
// locator leaves the record on an earlier volume. That volume is opened
// for it, and then the last one again, where the directory is read from as
// in any set. The record counts the last volume as its own whatever its
// disk field says: the end record and the comment lie there.
TStream* TVODIzOra::ReadZip64OnEarlierVolume(TStream& stream) {
  TEndCentral& e = endRecord_;
  if (!e.Zip64OnOtherVolume) return &stream;
  const uint32_t lastDisk = e.ThisDisk;
  if (IsSplitSetEnd(zipName_)) splitSetLast_ = zipName_;
  const bool read = e.ReadZip64FromVolume(*SwitchToDisk(static_cast<int>(e.Zip64RecordDisk) + 1));
  const uint16_t version = e.Zip64VersionNeeded;
  e.ThisDisk = lastDisk;
  TStream* last = SwitchToDisk(static_cast<int>(lastDisk) + 1);
  if (read) RefuseEncryptedDirectoryVersion(version);
  return last;
}

TStream* TVODIzOra::SwitchToDisk(int n) {
  archiveStream_.reset();
  std::string name = zipName_;
  std::string lastMissing;
  for (;;) {
    if (!OnGetNextDisk) throw EUserCanceled(Format("No way to request disk %d of the set.", n));
    OnGetNextDisk(*this, n, name);
    if (!GetCheckDiskLabels() || name.empty() || VolumeLabelMatches(n)) {
      if (name.empty()) throw EUserCanceled("User canceled loading new disk.");
      if (FileExists(name)) break;
    }
    // Block files do not appear by asking again: a handler that names the
    // same missing file twice would otherwise be asked for ever.
    if (GetMultiMode() != mmSpan && name == lastMissing)
      throw EFatalUnzipError("Volume not found: " + name);
    lastMissing = name;
  }
  archiveStream_ = std::make_unique<TLFNFileStream>(name, StreamBufferSize, false,
                                                    fmOpenRead | fmShareDenyWrite);
  currentDisk_ = n - 1;
  archiveStamp_ = FileStamp(name);
  zipName_ = name;
  return archiveStream_.get();
}

void TVODIzOra::DefaultDiskRequest(TVODIzOra& sender, int nextDisk, std::string& fname) {
  if (sender.GetMultiMode() == mmSpan) {
    if (!sender.Host().ConfirmNextDisk(nextDisk)) fname.clear();
    return;
  }
  if (!splitSetLast_.empty()) {
    const int total = static_cast<int>(sender.EndRecord().ThisDisk) + 1;
    fname = SplitSetVolume(splitSetLast_, nextDisk, total);
    return;
  }
  fname = ChangeFileExt(fname, Format(".%3.3d", nextDisk));
}

// Linux has no volume labels to compare, so every disk is taken as it comes.
bool TVODIzOra::VolumeLabelMatches(int) {
  return true;
}

}  // namespace tarvex
