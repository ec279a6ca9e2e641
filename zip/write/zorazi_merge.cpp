// SPDX-License-Identifier: MIT
// Carrying the entries of the existing archive into the rewritten one. Each
// old entry is kept (copied byte for byte, without decompressing), replaced
// by the file of the same stored name, or dropped when an integrity test
// found it bad.
#include <unordered_map>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "platform/filetimes.h"
#include "zip/format/entry_text.h"
#include "zip/format/extra_fields.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/io/kernel_copy.h"
#include "zip/write/rewrite_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

// The date of an entry or a file as a calendar value; a date off the
// calendar counts as the earliest one, so that a file replaces it.
TDateTime DosDate(uint32_t dos) {
  auto value = TryEncodeDateTime(DosToParts(ClampDosDateTime(dos)));
  return value ? *value : 0.0;
}

// True when the file on disk is newer than the entry: by the exact seconds
// when the entry carries them, else by the 2-second DOS time.
bool IsOlderThanFile(const TZipHeaderInfo& old, const std::string& name) {
  if (old.ModTime)
    if (auto fileTime = platform::FileModTime(name)) return *old.ModTime < *fileTime;
  return DosDate(old.DosDateTime) < DosDate(static_cast<uint32_t>(platform::FileAge(name)));
}

}  // namespace

// A kept entry is written with the name bytes it had, not with the name as
// this engine would encode it: another tool may have stored UTF-8 without
// flag bit 11, or code page 437 from a Unix host, and re-encoding would
// change what every other reader makes of the name.
void WriteKeptLocal(TStream& out, TZipHeaderInfo& entry, const std::string& raw) {
  entry.WriteLocalAs(out, raw, entry.Flags);
}

// An entry rebuilt from its local header has no host byte (version made by
// 0, no attributes). Info-ZIP unzip converts every name from an MS-DOS host
// out of the OEM code page, even one flagged as UTF-8, so such a name is
// written as from a Unix host, with ordinary permissions (a Unix host with
// mode 0 would give files nobody may read).
void HostForRebuiltEntry(const TZipHeaderInfo& entry, uint16_t& madeBy, uint32_t& attributes) {
  madeBy = entry.VersionMadeBy;
  attributes = entry.ExternalAttributes;
  if (madeBy != 0 || !(entry.Flags & kFlagUtf8)) return;
  madeBy = (3 << 8) | 20;
  if ((attributes >> 16) == 0) attributes |= (entry.FileName().empty() ? 040755u : 0100644u) << 16;
}

// The local header's name bytes are kept only when, written into the central
// record beside its extra fields, they still name the entry: a writer may
// have put another text in the local header (a placeholder beside a Unicode
// Path field, a stale name), and an entry found from its local header may
// owe its name to a Unicode Path field that its central record does not
// carry. Otherwise the entry is written with its name in this engine's
// encoding, and a Unicode Path field of the old local header, made for
// other bytes, goes with it.
bool LocalNameMatches(const TZipHeaderInfo& entry, const std::string& raw, uint16_t localFlags,
                      const std::string& charset) {
  if (raw == entry.StoredName()) return true;  // the common case, no decoding
  const int host = entry.VersionMadeBy >> 8;
  return DecodeEntryName(raw, localFlags, host, entry.CentralExtra(), charset) == entry.FullName();
}

void WriteKeptCentral(TStream& out, const TZipHeaderInfo& entry, const std::string& raw) {
  uint16_t madeBy;
  uint32_t attributes;
  HostForRebuiltEntry(entry, madeBy, attributes);
  entry.WriteCentralAs(out, raw, entry.Flags, madeBy, attributes);
}

int TRewriteRun::MergeExistingEntries() {
  damaged_ = plan_.Repairs() ? plan_.damaged : TDamagedEntries::FromTests(zip_.masterList_.get());
  if (plan_.Removes()) return MergeForRemoval();
  if (plan_.Renames()) return MergeForRenaming();
  // Items are looked up by stored name (lower-cased only when IgnoreCase is
  // set); each bucket holds item
  // indexes in list order, so the first remaining item matches first. A
  // repair takes no files.
  itemsByName_.clear();
  const int items = plan_.TakesFiles() ? zip_.FilesList().Count() : 0;
  itemTaken_.assign(static_cast<size_t>(items), false);
  for (int i = 0; i < items; ++i)
    itemsByName_[zip_.NameKey(zip_.StoredNameOf(zip_.FilesList()[i]))].push_back(i);
  int added = 0;
  const int count = zip_.masterList_ ? zip_.masterList_->Count() : 0;
  for (int i = 0; i < count; ++i) added += MergeOneEntry(*zip_.masterList_->Get(i), i);
  if (!plan_.TakesFiles()) return added;
  TStringList remaining;
  for (int i = 0; i < zip_.FilesList().Count(); ++i)
    if (!itemTaken_[static_cast<size_t>(i)]) remaining.Add(zip_.FilesList()[i]);
  zip_.FilesList().Assign(remaining);
  return added;
}

int TRewriteRun::MatchingItem(const TZipHeaderInfo& entry) const {
  auto it = itemsByName_.find(zip_.NameKey(entry.FullName()));
  if (it == itemsByName_.end()) return -1;
  for (int index : it->second)
    if (!itemTaken_[static_cast<size_t>(index)]) return index;
  return -1;
}

// Returns the number of files added (1 when the entry was replaced).
int TRewriteRun::MergeOneEntry(TZipHeaderInfo& old, int index) {
  if (damaged_.Contains(index)) {
    ++dropped_;
    return 0;
  }
  if (old.CommentLength != 0 && !old.Comment()) zip_.EntryComment(index);
  int item = MatchingItem(old);
  if (item >= 0) {
    const std::string name = zip_.FilesList()[item];
    itemTaken_[static_cast<size_t>(item)] = true;
    bool keep = zip_.ZipAction != zaReplace && !IsOlderThanFile(old, name);
    if (!keep) {
      if (zip_.OnUpdate) zip_.OnUpdate(zip_, udReplace, index);
      auto fresh = std::make_unique<TZipHeaderInfo>();
      if (ZipOneFile(name, *fresh)) {
        AppendEntry(std::move(fresh));
        if (zip_.Dispose) disposeList_.Add(name);
        ++replaced_;
        return 1;
      }
      // The file was skipped or has gone: the old entry is all that is left
      // of it, so it stays.
    } else {
      if (zip_.Dispose) disposeList_.Add(name);
      if (zip_.OnUpdate) zip_.OnUpdate(zip_, udKeep, index);
    }
  }
  KeepOldEntry(old, index);
  return 0;
}

// Copies the old local header's extra fields and the entry data unchanged
// behind a new local header written from the central record. The old Zip64
// field is not copied: the new header gets one exactly when its own values
// need it (or keeps one when an 8-byte data descriptor stays behind it).
void TRewriteRun::CopyKeptEntry(TZipHeaderInfo& entry) {
  TS_BufferStream& in = *zip_.archiveStream_;
  uint8_t h[kLocalHeaderSize];
  in.Seek(static_cast<int64_t>(entry.LocalHeaderOffset), soBeginning);
  if (in.Read(h, kLocalHeaderSize) != kLocalHeaderSize || GetU32(h) != kLocalHeaderSig)
    throw EBadZipFile("Local header not found for " + entry.FullName() + " in " + zip_.ZipName());
  const TLocalLengths lengths = LocalHeaderLengths(h);
  std::string raw(lengths.name, '\0');
  in.ReadBuffer(raw.data(), static_cast<int64_t>(raw.size()));
  std::string oldExtra(lengths.extra, '\0');
  in.ReadBuffer(oldExtra.data(), static_cast<int64_t>(oldExtra.size()));
  bool hadZip64 = false;
  std::string extra = WithoutExtraField(oldExtra, kZip64ExtraId, hadZip64);
  if (LocalNameMatches(entry, raw, GetU16(h + 6), zip_.Charset)) {
    // The name bytes keep the encoding flag they were written with.
    entry.Flags = static_cast<uint16_t>((entry.Flags & ~kFlagUtf8) | (GetU16(h + 6) & kFlagUtf8));
  } else {
    raw = entry.StoredName();
    entry.Flags = entry.StoredFlags();
    bool hadUnicodePath = false;
    extra = WithoutExtraField(extra, kExtraUnicodePath, hadUnicodePath);
  }
  entry.LocalExtraLength = static_cast<uint16_t>(extra.size());
  // Sizes and CRC-32 now stand in the local header, so a data descriptor is
  // not needed: it is dropped with its flag. An encrypted entry keeps both,
  // because its password check byte was made from the time while the flag
  // was set, and readers choose the check byte by that flag.
  const bool keepDescriptor = entry.HasDataDescriptor() && entry.IsEncrypted();
  if (!keepDescriptor) entry.Flags &= static_cast<uint16_t>(~kFlagDataDescriptor);
  entry.Zip64Local = keepDescriptor && hadZip64;
  entry.DiskNumberStart = 0;
  WriteKeptLocal(*out_, entry, raw);
  if (raw != entry.StoredName()) rawNames_[&entry] = raw;
  if (!extra.empty()) out_->WriteBuffer(extra.data(), static_cast<int64_t>(extra.size()));
  const auto data = static_cast<int64_t>(entry.CompressedSize);
  if (data > 0) CopyRange(in, *out_, data);
  if (keepDescriptor) {
    uint8_t sig[4];
    in.ReadBuffer(sig, 4);
    int64_t length = (GetU32(sig) == kDataDescriptorSig ? 4 : 0) + (hadZip64 ? 20 : 12);
    in.Seek(-4, soCurrent);
    out_->CopyFrom(in, length);
  }
  volumeBytes_ += static_cast<int64_t>(extra.size()) + data;
  ++kept_;
  zip_.CheckCancel();
}

}  // namespace tarvex
