// SPDX-License-Identifier: MIT
// Reading the central directory of an archive into the master list.
#include <algorithm>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/io/joined_stream.h"
#include "zip/vodizora.h"

namespace tarvex {

static const char kNotValid[] = "Not a valid zip file!";

// A count no directory of this size could hold (each record takes at least
// 46 bytes) is refused before anything is set aside for it, and so is a
// directory that would lie past the end record.
void TVODIzOra::CheckDirectoryExtent() {
  const TEndCentral& e = endRecord_;
  const uint64_t end = static_cast<uint64_t>(e.Zip64 ? e.Zip64RecordOffset : e.RecordOffset);
  const bool countFits = e.TotalEntries <= e.CentralDirSize / kCentralHeaderSize &&
                         e.EntriesThisDisk <= e.TotalEntries;
  const bool extentFits = e.CentralDirSize <= end && e.CentralDirOffset <= end - e.CentralDirSize;
  const std::string name = ExtractFileName(zipName_);  // CloseArchive forgets it
  // Classic fields that send readers to a Zip64 end record that is not
  // there (or is damaged) hold no values to go by.
  if (e.Zip64Unreadable && e.HasZip64Markers()) {
    CloseArchive();
    throw EBadZipFile("Not a valid zip file (its Zip64 end record is damaged): " + name);
  }
  if (!e.Zip64 || (countFits && (extentFits || e.ThisDisk != 0))) return;
  CloseArchive();
  throw EBadZipFile("Not a valid zip file (its Zip64 end record is impossible): " + name);
}

static bool CentralSignatureAt(TStream& stream, int64_t pos) {
  uint8_t sig[4];
  stream.Seek(pos, soBeginning);
  return pos >= 0 && stream.Read(sig, 4) == 4 && GetU32(sig) == kCentralHeaderSig;
}

// "PK\5\6" that claims no entries but a directory of some bytes is the end
// record of an archive whose count wrapped at 65,536, and then a central
// header starts the directory (at its offset, or where a prefix moved it);
// otherwise it is a chance match in data (a bare self-extractor stub), not
// an end record.
static bool IsBogusEmptyRecord(TStream& stream, const TEndCentral& e) {
  if (e.TotalEntries != 0 || e.CentralDirSize == 0) return false;
  if (!e.DirectoryFitsBefore()) return true;
  const auto size = static_cast<int64_t>(e.CentralDirSize);
  return !CentralSignatureAt(stream, static_cast<int64_t>(e.CentralDirOffset)) &&
         !CentralSignatureAt(stream, (e.Zip64 ? e.Zip64RecordOffset : e.RecordOffset) - size);
}

// An archive behind a prefix it does not account for (a stub prepended by
// `cat`) has every offset short by the prefix length. The end record then
// lies further into the file than the central directory says; when the
// central directory is found at the shifted place, all offsets get shifted.
static int64_t PrefixDelta(TStream& stream, const TEndCentral& end) {
  const int64_t recordAt = end.Zip64 ? end.Zip64RecordOffset : end.RecordOffset;
  const int64_t expectedEnd = static_cast<int64_t>(end.CentralDirOffset + end.CentralDirSize);
  const bool empty = end.TotalEntries == 0 && end.CentralDirSize == 0;  // a wrapped count may be 0
  if (end.ThisDisk != 0 || empty || expectedEnd >= recordAt) return 0;
  auto signatureAt = [&stream](int64_t pos) {
    uint8_t sig[4];
    stream.Seek(pos, soBeginning);
    return stream.Read(sig, 4) == 4 && GetU32(sig) == kCentralHeaderSig;
  };
  const int64_t delta = recordAt - expectedEnd;
  const auto offset = static_cast<int64_t>(end.CentralDirOffset);
  if (signatureAt(offset) || !signatureAt(offset + delta)) return 0;
  return delta;
}

void TVODIzOra::LoadDirectory(TStream& stream) {
  archiveStamp_ = FileStamp(zipName_);
  ReleaseLists();
  endRecord_.Clear();
  directoryRebuilt_ = false;  // a scan is refused only within one reading
  directoryWarnings_.clear();
  directoryNotes_.clear();
  std::unique_ptr<TLFNFileStream> config;
  bool configMode = false;
  TStream* s = &stream;
  int64_t delta = 0;
  bool found = endRecord_.Locate(stream);
  if (found && IsBogusEmptyRecord(stream, endRecord_)) {
    endRecord_.Clear();
    found = false;
  }
  if (found) {
    s = ReadZip64OnEarlierVolume(stream);
    RefuseEncryptedDirectory(*s);
    CheckDirectoryExtent();
    if (endRecord_.ThisDisk != 0 && IsSplitSetEnd(zipName_)) splitSetLast_ = zipName_;
    delta = PrefixDelta(*s, endRecord_);
  } else if (LocateConfigFile(config)) {
    configMode = true;
    s = config.get();
  } else {
    HandleMissingEnd();  // raises, or rebuilds the list from the local headers
  }
  if (!directoryRebuilt_) {
    currentDisk_ = configMode ? 0 : endRecord_.ThisDisk;
    // Linux cannot tell removable drives, so a volume set is always read as
    // numbered block files.
    SetMultiMode(endRecord_.ThisDisk == 0 ? mmNone : mmBlocks);
    if (endRecord_.TotalEntries != 0 || CountMayHaveWrapped()) {
      if (!configMode && GetMultiMode() != mmNone &&
          endRecord_.CentralStartDisk != static_cast<uint32_t>(currentDisk_))
        s = SwitchToDisk(endRecord_.CentralStartDisk + 1);
      s->Seek(configMode ? 0 : static_cast<int64_t>(endRecord_.CentralDirOffset) + delta,
              soBeginning);
    }
  }
  if (!masterList_) masterList_ = std::make_unique<TSortedZip>(dupError);
  PresizeMasterList();
  viewList_ = masterList_.get();
  offsetDelta_ = delta;
  ReadCentralDirectory(s, configMode);
  CheckDirectoryIntegrity(*s, delta, configMode);

  if (endRecord_.ThisDisk != 0 && endRecord_.CommentLength != 0) {
    if (configMode) {
      std::string text(endRecord_.CommentLength, '\0');
      s->Seek(endRecord_.CommentOffset, soBeginning);
      text.resize(static_cast<size_t>(
          std::max<int64_t>(0, s->Read(text.data(), static_cast<int64_t>(text.size())))));
      SetArchiveComment(text);
      endRecord_.CommentModified = false;
    } else {
      if (static_cast<uint32_t>(currentDisk_) != endRecord_.ThisDisk)
        SwitchToDisk(endRecord_.ThisDisk + 1);
      ArchiveComment();
    }
  }
  numberOfDisks_ = endRecord_.ThisDisk + 1;
  currentDisk_ = configMode ? 0 : endRecord_.ThisDisk;
  ApplySortMode(SortMode);
}

// The list of a directory read takes the size the end record gives at once
// (no more than its extent can hold): growing by doubling holds the old and
// the new block together, 0.75 MiB more at the peak for 65,535 entries.
void TVODIzOra::PresizeMasterList() {
  if (masterList_->Count() != 0 || directoryRebuilt_) return;
  const uint64_t records =
      std::min<uint64_t>(endRecord_.TotalEntries, endRecord_.CentralDirSize / kCentralHeaderSize);
  const auto wanted = static_cast<int>(std::min<uint64_t>(records, kMaxListCapacity));
  if (wanted > masterList_->Capacity()) masterList_->SetCapacity(wanted);
}

// Whether the directory's extent can hold 65,536 records more than the
// classic count says (each takes at least 46 bytes).
bool TVODIzOra::CountMayHaveWrapped() const {
  const TEndCentral& e = endRecord_;
  return !e.Zip64 && e.CentralDirSize / kCentralHeaderSize >= e.TotalEntries + 0x10000;
}

// Where the central directory of a single-file archive ends, or -1 when
// that is not known (a volume set, a configuration file, a rebuilt list).
int64_t TVODIzOra::DirectoryEnd(bool configMode) const {
  if (configMode || directoryRebuilt_ || GetMultiMode() != mmNone) return -1;
  if (!CountMayHaveWrapped()) return -1;
  return static_cast<int64_t>(endRecord_.CentralDirOffset + endRecord_.CentralDirSize) +
         offsetDelta_;
}

// The entry count of the classic end record has 16 bits, and writers that
// pass 65,535 entries without Zip64 let it wrap. So the records are read up
// to the end of the directory's real extent, past a count that says less.
// Records beyond the count that do not read are damage unless the count
// read agrees with the stored one in its low 16 bits (an extent a little
// too large, which peers accept).
bool TVODIzOra::MoreRecords(int64_t read, TStream& s, int64_t dirEnd) const {
  if (read < static_cast<int64_t>(endRecord_.TotalEntries)) return true;
  return dirEnd >= 0 && s.Position() < dirEnd;
}

void TVODIzOra::CheckDirectoryCancel() {
  if (!directoryCancellable_ || !CancelRequested()) return;
  cancel_.store(false);
  throw EUserCanceled("cancelled");
}

void TVODIzOra::ReadCentralDirectory(TStream*& s, bool configMode) {
  TZipHeaderInfo* previous = nullptr;
  const int64_t dirEnd = DirectoryEnd(configMode);
  for (int64_t r = 0; MoreRecords(r, *s, directoryRebuilt_ ? -1 : dirEnd); ++r) {
    if ((r & 255) == 0) CheckDirectoryCancel();
    TZipHeaderInfo rec;
    TContinuationHandler cont;
    if (GetMultiMode() != mmNone && !directoryRebuilt_)
      cont = [this](TZipHeaderInfo&, TStream*& stream) { stream = SwitchToDisk(currentDisk_ + 2); };
    // A record that goes into the list builds its names in the list's store;
    // one read into a rebuilt list only lends them to an entry already there.
    TEntryStore* store = directoryRebuilt_ ? nullptr : &masterList_->Store();
    bool ok = rec.ReadCentral(s, cont, Charset, store);
    if (!ok && previous && previous->CentralExtraLength != 0) {
      // The previous record announced an extra field that is not there.
      int64_t e = previous->CentralExtraLength;
      previous->CentralExtraLength = 0;
      previous->SetCentralExtra({});
      s->Seek(-e, soCurrent);
      ok = rec.ReadCentral(s, cont, Charset, store);
    }
    if (ok) rec.LocalHeaderOffset += offsetDelta_;
    if (ok && directoryRebuilt_) {
      int index = masterList_->IndexOf(&rec);
      previous = nullptr;
      // A record whose offset names another entry's local header is the
      // damage that caused the rebuild: it must not rename that entry.
      if (index >= 0 && masterList_->Get(index)->FullNameView() == rec.FullNameView()) {
        TZipHeaderInfo* entry = masterList_->Get(index);
        uint64_t offset = entry->LocalHeaderOffset;
        uint16_t localExtra = entry->LocalExtraLength;
        entry->Assign(rec);
        entry->LocalHeaderOffset = offset;
        entry->LocalExtraLength = localExtra;
        previous = entry;
      }
      continue;
    }
    if (ok) {
      TZipHeaderInfo* added = masterList_->Keep(std::move(rec));
      try {
        masterList_->Add(added);
      } catch (EListError&) {
        delete added;
        // Two records name the same local header: the directory is damaged.
        if (ScanLocalHeaders()) {
          directoryWarnings_.push_back(
              "two central records name one local header: entries were found from their local "
              "headers");
          s = archiveStream_.get();
          r = -1;
          previous = nullptr;
          continue;
        }
        CloseArchive();
        throw EBadZipFile(kNotValid);
      }
      if (endRecord_.ThisDisk != 0 && added->CommentLength != 0) {
        // Volume sets load entry comments now, so no later volume switch is
        // needed for them: the comment lies just behind the record.
        std::string text(added->CommentLength, '\0');
        s->Seek(-static_cast<int64_t>(added->CommentLength), soCurrent);
        s->ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
        added->SetComment(text);
      }
      previous = added->CentralExtraLength != 0 ? added : nullptr;
      continue;
    }
    if (directoryRebuilt_) break;
    if (r >= static_cast<int64_t>(endRecord_.TotalEntries) &&
        (r & 0xFFFF) == (endRecord_.TotalEntries & 0xFFFF))
      break;
    if (GetMultiMode() != mmNone || !ScanLocalHeaders()) {
      CloseArchive();
      throw EBadZipFile(kNotValid);
    }
    directoryWarnings_.push_back(
        "the central directory is damaged: entries were found from their local headers");
    s = archiveStream_.get();
    r = -1;
    previous = nullptr;
  }
}

}  // namespace tarvex
