// Reading the central directory of an archive into the master list.
#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/le.h"
#include "zip/vodizora.h"
#include "zip/zip_errors.h"

namespace tarvex {

static const char kNotValid[] = "Not a valid zip file!";

// Zip64 archives keep their real sizes and offsets in records this engine
// does not read; reading the classic fields would misplace every entry.
void TVODIzOra::CheckZip64(TStream& stream) {
  if (endRecord_.RecordOffset < 20) return;
  uint8_t locator[4];
  stream.Seek(endRecord_.RecordOffset - 20, soBeginning);
  if (stream.Read(locator, 4) == 4 && GetU32(locator) == kZip64EndLocatorSig) {
    std::string name = ExtractFileName(zipName_);  // CloseArchive forgets it
    CloseArchive();
    throw EBadZipFile("Zip64 archives are not supported: " + name);
  }
}

static bool IsZip64Record(const TZipHeaderInfo& r) {
  return r.CentralExtraLength != 0 &&
         (r.CompressedSize == 0xFFFFFFFF || r.UncompressedSize == 0xFFFFFFFF ||
          r.LocalHeaderOffset == 0xFFFFFFFF || r.DiskNumberStart == 0xFFFF);
}

// An archive behind a prefix it does not account for (a stub prepended by
// `cat`) has every offset short by the prefix length. The end record then
// lies further into the file than the central directory says; when the
// central directory is found at the shifted place, all offsets get shifted.
static int64_t PrefixDelta(TStream& stream, const TEndCentral& end) {
  int64_t expectedEnd = static_cast<int64_t>(end.CentralDirOffset) + end.CentralDirSize;
  if (end.ThisDisk != 0 || end.TotalEntries == 0 || expectedEnd >= end.RecordOffset) return 0;
  auto signatureAt = [&stream](int64_t pos) {
    uint8_t sig[4];
    stream.Seek(pos, soBeginning);
    return stream.Read(sig, 4) == 4 && GetU32(sig) == kCentralHeaderSig;
  };
  int64_t delta = end.RecordOffset - expectedEnd;
  if (signatureAt(end.CentralDirOffset) || !signatureAt(end.CentralDirOffset + delta)) return 0;
  return delta;
}

void TVODIzOra::LoadDirectory(TStream& stream) {
  archiveStamp_ = FileStamp(zipName_);
  ReleaseLists();
  endRecord_.Clear();
  directoryRebuilt_ = false;  // a scan is refused only within one reading
  directoryWarnings_.clear();
  std::unique_ptr<TLFNFileStream> config;
  bool configMode = false;
  TStream* s = &stream;
  int64_t delta = 0;
  if (endRecord_.Locate(stream)) {
    RefuseEncryptedDirectory(stream);
    CheckZip64(stream);
    delta = PrefixDelta(stream, endRecord_);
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
    if (endRecord_.TotalEntries != 0) {
      if (!configMode && GetMultiMode() != mmNone && endRecord_.CentralStartDisk != currentDisk_)
        s = SwitchToDisk(endRecord_.CentralStartDisk + 1);
      s->Seek(configMode ? 0 : endRecord_.CentralDirOffset + delta, soBeginning);
    }
  }
  if (!masterList_) masterList_ = std::make_unique<TSortedZip>(dupError);
  viewList_ = masterList_.get();
  offsetDelta_ = static_cast<uint32_t>(delta);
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
      if (currentDisk_ != endRecord_.ThisDisk) SwitchToDisk(endRecord_.ThisDisk + 1);
      ArchiveComment();
    }
  }
  numberOfDisks_ = endRecord_.ThisDisk + 1;
  currentDisk_ = configMode ? 0 : endRecord_.ThisDisk;
  ApplySortMode(SortMode);
}

void TVODIzOra::ReadCentralDirectory(TStream*& s, bool configMode) {
  (void)configMode;
  TZipHeaderInfo* previous = nullptr;
  for (int r = 0; r < endRecord_.TotalEntries; ++r) {
    auto rec = std::make_unique<TZipHeaderInfo>();
    TContinuationHandler cont;
    if (GetMultiMode() != mmNone && !directoryRebuilt_)
      cont = [this](TZipHeaderInfo&, TStream*& stream) { stream = SwitchToDisk(currentDisk_ + 2); };
    bool ok = rec->ReadCentral(s, cont);
    if (!ok && previous && previous->CentralExtraLength != 0) {
      // The previous record announced an extra field that is not there.
      int64_t e = previous->CentralExtraLength;
      previous->CentralExtraLength = 0;
      previous->CentralExtra.clear();
      s->Seek(-e, soCurrent);
      ok = rec->ReadCentral(s, cont);
    }
    if (ok) rec->LocalHeaderOffset += offsetDelta_;
    if (ok && IsZip64Record(*rec)) {
      CloseArchive();
      throw EBadZipFile("Zip64 archives are not supported: " + rec->FullName());
    }
    if (ok && directoryRebuilt_) {
      int index = masterList_->IndexOf(rec.get());
      previous = nullptr;
      // A record whose offset names another entry's local header is the
      // damage that caused the rebuild: it must not rename that entry.
      if (index >= 0 && masterList_->Get(index)->FullName() == rec->FullName()) {
        TZipHeaderInfo* entry = masterList_->Get(index);
        uint32_t offset = entry->LocalHeaderOffset;
        uint16_t localExtra = entry->LocalExtraLength;
        entry->Assign(*rec);
        entry->LocalHeaderOffset = offset;
        entry->LocalExtraLength = localExtra;
        previous = entry;
      }
      continue;
    }
    if (ok) {
      try {
        masterList_->Add(rec.get());
      } catch (EListError&) {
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
      TZipHeaderInfo* added = rec.release();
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
