// SPDX-License-Identifier: MIT
#include "zip/format/zip_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/datetime.h"
#include "fsutil/pathutil.h"
#include "platform/codepage.h"
#include "platform/filetimes.h"
#include "zip/format/crc32.h"
#include "zip/format/entry_store.h"
#include "zip/format/entry_text.h"
#include "zip/format/extra_fields.h"
#include "zip/format/le.h"

namespace tarvex {

// ---- TZipHeaderInfo ------------------------------------------------------

// Where the file part of a stored name starts: behind its last backslash.
// A colon is an ordinary character of a Linux file name ("a:b.txt"), not the
// end of a drive part; a drive letter in front of a name from MS-DOS stays in
// the directory part, which extraction drops.
static size_t FilePartStart(std::string_view name) {
  if (name.empty()) return 0;
  const auto* slash = static_cast<const char*>(::memrchr(name.data(), '\\', name.size()));
  return slash ? static_cast<size_t>(slash - name.data()) + 1 : 0;
}

void* TZipHeaderInfo::operator new(size_t size) {
  return ::operator new(size);
}

void TZipHeaderInfo::operator delete(void* memory) {
  ::operator delete(memory);
}

void TZipHeaderInfo::operator delete(TZipHeaderInfo* entry, std::destroying_delete_t) {
  const bool stored = entry->stored_.value;
  entry->~TZipHeaderInfo();
  if (!stored) ::operator delete(entry);
}

std::string TZipHeaderInfo::StoredName() const {
  std::string name(FullNameView());
  SwapSlashes(name);
  return name;
}

uint16_t TZipHeaderInfo::StoredFlags() const {
  const std::string_view name = FullNameView();
  const bool utf8 = std::any_of(name.begin(), name.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
                    platform::IsValidUtf8(std::string(name));
  return static_cast<uint16_t>(utf8 ? (Flags | kFlagUtf8) : (Flags & ~kFlagUtf8));
}

// The stored name is the two parts with slashes for backslashes: of the
// same length, so it need not be built to be measured.
void TZipHeaderInfo::UpdateNameLength() {
  FileNameLength = static_cast<uint16_t>(std::min<size_t>(FullNameView().size(), 0xFFFF));
}

void TZipHeaderInfo::SetName(std::string_view directory, std::string_view file) {
  TEntryBytes::TParts parts = bytes_.Parts();
  parts.directory = directory;
  parts.file = file;
  bytes_.Assign(parts);
  UpdateNameLength();
}

void TZipHeaderInfo::SetFileName(const std::string& name) {
  if (name == FileName()) return;
  SetName(DirectoryName(), name);
}

void TZipHeaderInfo::SetDirectoryName(const std::string& name) {
  std::string value = name;
  if (!value.empty() && value.back() != '\\') value += '\\';
  if (value == DirectoryName()) return;
  SetName(value, FileName());
}

void TZipHeaderInfo::SetFullName(const std::string& name) {
  const size_t fileAt = FilePartStart(name);
  const std::string_view whole(name);
  SetName(whole.substr(0, fileAt), whole.substr(fileAt));
}

void TZipHeaderInfo::SetCentralExtra(std::string_view extra) {
  TEntryBytes::TParts parts = bytes_.Parts();
  parts.centralExtra = extra;
  bytes_.Assign(parts);
}

void TZipHeaderInfo::SetLocalExtra(std::string_view extra) {
  TEntryBytes::TParts parts = bytes_.Parts();
  parts.localExtra = extra;
  bytes_.Assign(parts);
}

std::optional<std::string> TZipHeaderInfo::Comment() const {
  if (!bytes_.HasComment()) return std::nullopt;
  return std::string(bytes_.Comment());
}

void TZipHeaderInfo::SetComment(const std::optional<std::string>& text) {
  TEntryBytes::TParts parts = bytes_.Parts();
  if (text && !text->empty()) {
    CommentLength = static_cast<uint16_t>(std::min<size_t>(text->size(), 0xFFFF));
    parts.comment = std::string_view(*text).substr(0, CommentLength);
  } else {
    parts.comment.reset();
    CommentLength = 0;
  }
  bytes_.Assign(parts);
}

// What a record read sets in one go: the name, the central extra field (the
// local header's goes to no field: LocalExtra is for entries being written),
// and no comment.
void TZipHeaderInfo::SetRecordParts(const std::string& name, std::string_view centralExtra,
                                    TEntryStore* store) {
  const size_t fileAt = FilePartStart(name);
  const std::string_view whole(name);
  TEntryBytes::TParts parts = bytes_.Parts();
  parts.directory = whole.substr(0, fileAt);
  parts.file = whole.substr(fileAt);
  parts.centralExtra = centralExtra;
  parts.comment.reset();
  const size_t size = store ? TEntryBytes::BlockSizeOf(parts) : 0;
  if (size != 0)
    bytes_.AssignAt(parts, store->PlaceBlock(size));
  else
    bytes_.Assign(parts);
  UpdateNameLength();
}

namespace {

// The name and the extra field behind a central record, read in one go: into
// a buffer on the stack when they are short, as they almost always are (an
// extra field of Unix times and ids is past a string's inline room, and
// would take a heap block per record).
class TRecordTail {
 public:
  bool Read(TStream& stream, size_t size) {
    char* at = inline_;
    if (size > sizeof inline_) {
      heap_.assign(size, '\0');
      at = heap_.data();
    }
    bytes_ = std::string_view(at, size);
    return size == 0 || stream.Read(at, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
  }
  std::string_view Bytes() const { return bytes_; }

 private:
  char inline_[512];
  std::string heap_;
  std::string_view bytes_;
};

}  // namespace

static bool ReadName(TStream& stream, uint16_t length, std::string& raw) {
  raw.assign(length, '\0');
  return length == 0 || stream.Read(raw.data(), length) == length;
}

// Runs without a backslash go to the CRC as they are: no copy of the name.
uint32_t NameBytesCrc(std::string_view raw) {
  static constexpr uint8_t kSlash = '/';
  const auto* bytes = reinterpret_cast<const uint8_t*>(raw.data());
  uint32_t crc = 0xFFFFFFFFu;
  size_t start = 0;
  for (size_t at = raw.find('\\'); at != std::string_view::npos; at = raw.find('\\', start)) {
    crc = UpdateCrc32(UpdateCrc32(crc, bytes + start, at - start), &kSlash, 1);
    start = at + 1;
  }
  return ~UpdateCrc32(crc, bytes + start, raw.size() - start);
}

bool SameNameBytes(std::string_view raw, std::string_view name) {
  if (raw.size() != name.size()) return false;
  auto slashed = [](char c) { return c == '\\' ? '/' : c; };
  for (size_t i = 0; i < raw.size(); ++i)
    if (slashed(raw[i]) != slashed(name[i])) return false;
  return true;
}

// Tools on MS-DOS and Windows mark a folder by its attribute alone, without
// the trailing slash (so do a few on Unix, by the mode). Taken as a file,
// such a folder would be made as an empty file, and nothing inside it could
// be made.
static bool FolderWithoutSlash(const TZipHeaderInfo& e) {
  if (e.UncompressedSize != 0 || e.FileName().empty()) return false;
  const int host = e.VersionMadeBy >> 8;
  if (host == 0 || host == 6 || host == 11 || host == 14) return e.ExternalAttributes & 0x10;
  if (host == 3) return ((e.ExternalAttributes >> 16) & 0170000) == 0040000;
  return false;
}

bool TZipHeaderInfo::ReadCentral(TStream*& stream, const TContinuationHandler& continuation,
                                 const std::string& charset, TEntryStore* store) {
  int64_t start = stream->Position();
  uint8_t h[kCentralHeaderSize];
  int64_t got = stream->Read(h, kCentralHeaderSize);
  if (continuation && got < kCentralHeaderSize &&
      (got == 0 || (got >= 4 && GetU32(h) == kCentralHeaderSig))) {
    continuation(*this, stream);
    got += std::max<int64_t>(0, stream->Read(h + got, kCentralHeaderSize - got));
    start = stream->Position() - got;  // the record now lies on the new volume
  }
  if (got != kCentralHeaderSize || GetU32(h) != kCentralHeaderSig) {
    stream->Seek(start, soBeginning);
    return false;
  }
  const uint16_t nameLength = GetU16(h + 28);
  const uint16_t extraLength = GetU16(h + 30);
  TRecordTail tail;
  if (!tail.Read(*stream, nameLength + extraLength)) {
    stream->Seek(start, soBeginning);
    return false;
  }
  const std::string raw(tail.Bytes().substr(0, nameLength));
  const std::string_view extra = tail.Bytes().substr(nameLength);
  if (const uint16_t comment = GetU16(h + 32)) stream->Seek(comment, soCurrent);
  VersionMadeBy = GetU16(h + 4);
  VersionNeeded = GetU16(h + 6);
  Flags = GetU16(h + 8);
  CompressionMethod = GetU16(h + 10);
  DosDateTime = ClampDosDateTime(GetU32(h + 12));
  CRC32 = GetU32(h + 16);
  CompressedSize = GetU32(h + 20);
  UncompressedSize = GetU32(h + 24);
  CentralExtraLength = GetU16(h + 30);
  CommentLength = GetU16(h + 32);
  DiskNumberStart = GetU16(h + 34);
  InternalAttributes = GetU16(h + 36);
  ExternalAttributes = GetU32(h + 38);
  LocalHeaderOffset = GetU32(h + 42);
  CentralRecordOffset = static_cast<uint64_t>(start);
  Zip64Local = false;
  ApplyZip64Extra(extra, false);
  ModTime = ExtraModTime(extra, DosDateTime);
  bool asStored = false;
  SetRecordParts(DecodeEntryName(raw, Flags, VersionMadeBy >> 8, extra, charset, &asStored), extra,
                 store);
  const bool folderMarked = FolderWithoutSlash(*this);
  if (folderMarked) SetFullName(FullName() + '\\');
  CentralNameKnown = true;
  CentralNameVerbatim = asStored && !folderMarked;
  CentralNameCrc = CentralNameVerbatim ? 0 : NameBytesCrc(raw);
  NameEndedAtNul = raw.find('\0') != std::string::npos;
  Marked = 0;
  Selected = 0;
  return true;
}

TLocalLengths LocalHeaderLengths(const uint8_t* h) {
  return {GetU16(h + 26), GetU16(h + 28)};
}

bool TZipHeaderInfo::ReadLocal(TStream& stream, const std::string& charset) {
  int64_t start = stream.Position();
  uint8_t h[kLocalHeaderSize];
  if (stream.Read(h, kLocalHeaderSize) != kLocalHeaderSize || GetU32(h) != kLocalHeaderSig) {
    stream.Seek(start, soBeginning);
    return false;
  }
  const TLocalLengths lengths = LocalHeaderLengths(h);
  std::string raw, extra;
  if (!ReadName(stream, lengths.name, raw) || !ReadName(stream, lengths.extra, extra)) {
    stream.Seek(start, soBeginning);
    return false;
  }
  VersionMadeBy = 0;
  VersionNeeded = GetU16(h + 4);
  Flags = GetU16(h + 6);
  CompressionMethod = GetU16(h + 8);
  DosDateTime = ClampDosDateTime(GetU32(h + 10));
  CRC32 = GetU32(h + 14);
  CompressedSize = GetU32(h + 18);
  UncompressedSize = GetU32(h + 22);
  LocalExtraLength = lengths.extra;
  CommentLength = 0;
  DiskNumberStart = 0;
  InternalAttributes = 0;
  ExternalAttributes = 0;
  CentralRecordOffset = 0;
  LocalHeaderOffset = static_cast<uint64_t>(start);
  Zip64Local = false;
  ApplyZip64Extra(extra, true);
  CentralNameKnown = false;
  CentralNameVerbatim = false;
  NameEndedAtNul = raw.find('\0') != std::string::npos;
  ModTime = ExtraModTime(extra, DosDateTime);
  // No host byte here: only the flag and a Unicode Path block say UTF-8.
  SetRecordParts(DecodeEntryName(raw, Flags, -1, extra, charset), {});
  Marked = 0;
  Selected = 0;
  return true;
}

void TZipHeaderInfo::WriteLocal(TStream& stream) {
  const std::string_view extra = LocalExtra();
  LocalExtraLength = static_cast<uint16_t>(extra.size());
  WriteLocalAs(stream, StoredName(), StoredFlags());
  stream.WriteBuffer(extra.data(), static_cast<int64_t>(extra.size()));
}

// A caller loads the comment before writing the record; the length is
// written as the record has it either way.
void TZipHeaderInfo::WriteCentral(TStream& stream) {
  WriteCentralRecord(stream, StoredName(), StoredFlags(), VersionMadeBy, ExternalAttributes,
                     CommentLength);
}

// A carried-over record whose comment was not loaded goes without one rather
// than with a length that no bytes follow.
void TZipHeaderInfo::WriteCentralAs(TStream& stream, const std::string& name, uint16_t flags,
                                    uint16_t madeBy, uint32_t attributes) const {
  WriteCentralRecord(stream, name, flags, madeBy, attributes,
                     bytes_.HasComment() ? CommentLength : 0);
}

// A local header with a Zip64 field carries both sizes in it, and the
// marker in both classic fields. The field goes right behind the name; the
// caller writes the other LocalExtraLength bytes of extra fields after it.
void TZipHeaderInfo::WriteLocalAs(TStream& stream, const std::string& name, uint16_t flags) {
  LocalHeaderOffset = static_cast<uint64_t>(stream.Position());
  Zip64Local = Zip64Local || NeedsZip64Local();
  uint8_t h[kLocalHeaderSize];
  PutU32(h, kLocalHeaderSig);
  PutU16(h + 4, Zip64Local ? std::max(VersionNeeded, kVersionZip64) : VersionNeeded);
  PutU16(h + 6, flags);
  PutU16(h + 8, CompressionMethod);
  PutU32(h + 10, DosDateTime);
  PutU32(h + 14, CRC32);
  PutU32(h + 18, Zip64Local ? kZip64Marker32 : static_cast<uint32_t>(CompressedSize));
  PutU32(h + 22, Zip64Local ? kZip64Marker32 : static_cast<uint32_t>(UncompressedSize));
  PutU16(h + 26, static_cast<uint16_t>(name.size()));
  PutU16(h + 28, static_cast<uint16_t>(LocalExtraLength + (Zip64Local ? 20 : 0)));
  stream.WriteBuffer(h, kLocalHeaderSize);
  stream.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
  if (!Zip64Local) return;
  uint8_t z[20];
  PutU16(z, kZip64ExtraId);
  PutU16(z + 2, 16);
  PutU64(z + 4, UncompressedSize);
  PutU64(z + 12, CompressedSize);
  stream.WriteBuffer(z, sizeof z);
}

void TZipHeaderInfo::WriteCentralRecord(TStream& stream, const std::string& name, uint16_t flags,
                                        uint16_t madeBy, uint32_t attributes,
                                        uint16_t commentLength) const {
  // The Zip64 field is made anew from the values; the other blocks (kept
  // from a carried-over entry, or made by the writer) go after it.
  const std::string zip64 = CentralZip64Field();
  bool hadZip64 = false;
  const std::string others = WithoutExtraField(CentralExtra(), kZip64ExtraId, hadZip64);
  const bool wide = !zip64.empty() || Zip64Local;
  uint8_t h[kCentralHeaderSize];
  PutU32(h, kCentralHeaderSig);
  PutU16(h + 4, madeBy);
  PutU16(h + 6, wide ? std::max(VersionNeeded, kVersionZip64) : VersionNeeded);
  PutU16(h + 8, flags);
  PutU16(h + 10, CompressionMethod);
  PutU32(h + 12, DosDateTime);
  PutU32(h + 16, CRC32);
  PutU32(h + 20, Clamp32(CompressedSize));
  PutU32(h + 24, Clamp32(UncompressedSize));
  PutU16(h + 28, static_cast<uint16_t>(name.size()));
  PutU16(h + 30, static_cast<uint16_t>(zip64.size() + others.size()));
  PutU16(h + 32, commentLength);
  PutU16(h + 34, static_cast<uint16_t>(std::min<uint32_t>(DiskNumberStart, kZip64Marker16)));
  PutU16(h + 36, InternalAttributes);
  PutU32(h + 38, attributes);
  PutU32(h + 42, Clamp32(LocalHeaderOffset));
  stream.WriteBuffer(h, kCentralHeaderSize);
  stream.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
  if (!zip64.empty()) stream.WriteBuffer(zip64.data(), static_cast<int64_t>(zip64.size()));
  stream.WriteBuffer(others.data(), static_cast<int64_t>(others.size()));
  if (commentLength != 0 && bytes_.HasComment())
    stream.WriteBuffer(bytes_.Comment().data(), commentLength);
}

void TZipHeaderInfo::Assign(const TZipHeaderInfo& o) {
  AssignFrom(o, false);
}

void TZipHeaderInfo::AssignReusing(const TZipHeaderInfo& o) {
  AssignFrom(o, true);
}

void TZipHeaderInfo::AssignFrom(const TZipHeaderInfo& o, bool reuseBlock) {
  CentralNameKnown = o.CentralNameKnown;
  CentralNameVerbatim = o.CentralNameVerbatim;
  CentralNameCrc = o.CentralNameCrc;
  VersionMadeBy = o.VersionMadeBy;
  VersionNeeded = o.VersionNeeded;
  Flags = o.Flags;
  CompressionMethod = o.CompressionMethod;
  DosDateTime = o.DosDateTime;
  CRC32 = o.CRC32;
  CompressedSize = o.CompressedSize;
  UncompressedSize = o.UncompressedSize;
  CentralExtraLength = o.CentralExtraLength;
  LocalExtraLength = o.LocalExtraLength;
  CommentLength = o.CommentLength;
  DiskNumberStart = o.DiskNumberStart;
  InternalAttributes = o.InternalAttributes;
  ExternalAttributes = o.ExternalAttributes;
  LocalHeaderOffset = o.LocalHeaderOffset;
  CentralRecordOffset = o.CentralRecordOffset;
  Zip64Local = o.Zip64Local;
  Marked = o.Marked;
  TestState = o.TestState;
  Selected = o.Selected;
  NameEndedAtNul = o.NameEndedAtNul;
  ModTime = o.ModTime;
  if (this == &o) return;
  FileNameLength = o.FileNameLength;
  // A reusing copy of parts that need no change (the usual case) is one copy
  // of the other's block: the directory part ends in a backslash, and no
  // empty comment is loaded (the copy would have none).
  const std::string_view ownDirectory = o.DirectoryName();
  if (reuseBlock && (ownDirectory.empty() || ownDirectory.back() == '\\') &&
      !(o.CommentLength == 0 && o.bytes_.HasComment())) {
    bytes_.RefillFrom(o.bytes_);
    return;
  }
  // The other's names and extra fields (a directory part that does not end
  // in a backslash, such as "C:", gets one, as SetDirectoryName gives it);
  // its comment only when it has one loaded, else this one keeps its own
  // (a reusing copy has none: it is made anew each time).
  TEntryBytes::TParts parts = o.bytes_.Parts();
  std::string directory;
  if (!parts.directory.empty() && parts.directory.back() != '\\') {
    directory = std::string(parts.directory) + '\\';
    parts.directory = directory;
  }
  if (o.CommentLength == 0 || !o.bytes_.HasComment())
    parts.comment = reuseBlock ? std::nullopt : bytes_.Parts().comment;
  if (reuseBlock)
    bytes_.Refill(parts);
  else
    bytes_.Assign(parts);
  FileNameLength = o.FileNameLength;
}

std::optional<double> TZipHeaderInfo::LocalDateTime() const {
  if (ModTime)
    if (auto value = platform::UnixTimeToLocalDateTime(*ModTime)) return value;
  return TryEncodeDateTime(DosToParts(DosDateTime));
}

void TZipHeaderInfo::StampTime(uint32_t dosTime, std::optional<int64_t> modTime) {
  DosDateTime = dosTime;
  ModTime = modTime;
  const std::string extra = modTime ? TimestampExtra(*modTime) : std::string();
  if (extra.empty()) ModTime.reset();  // a time the block cannot hold is not kept exactly
  TEntryBytes::TParts parts = bytes_.Parts();
  parts.localExtra = parts.centralExtra = extra;
  bytes_.Assign(parts);
  LocalExtraLength = CentralExtraLength = static_cast<uint16_t>(extra.size());
}

// ---- TEndCentral ---------------------------------------------------------

void TEndCentral::Clear() {
  Signature = kEndCentralSig;
  ThisDisk = CentralStartDisk = 0;
  EntriesThisDisk = TotalEntries = 0;
  CentralDirSize = CentralDirOffset = 0;
  CommentLength = 0;
  comment_.reset();
  CommentOffset = 0;
  CommentModified = false;
  RecordOffset = 0;
  Zip64 = false;
  Zip64RecordOffset = 0;
  Zip64Unreadable = false;
  Zip64OnOtherVolume = false;
  Zip64RecordDisk = 0;
  Zip64LocatorTarget = 0;
  Zip64VersionNeeded = 0;
}

void TEndCentral::Encode(uint8_t out[kEndCentralSize]) const {
  PutU32(out, Signature);
  PutU16(out + 4, Clamp16(ThisDisk));
  PutU16(out + 6, Clamp16(CentralStartDisk));
  PutU16(out + 8, Clamp16(EntriesThisDisk));
  PutU16(out + 10, Clamp16(TotalEntries));
  PutU32(out + 12, Clamp32(CentralDirSize));
  PutU32(out + 16, Clamp32(CentralDirOffset));
  PutU16(out + 20, CommentLength);
}

void TEndCentral::Decode(const uint8_t in[kEndCentralSize]) {
  ThisDisk = GetU16(in + 4);
  CentralStartDisk = GetU16(in + 6);
  EntriesThisDisk = GetU16(in + 8);
  TotalEntries = GetU16(in + 10);
  CentralDirSize = GetU32(in + 12);
  CentralDirOffset = GetU32(in + 16);
  CommentLength = GetU16(in + 20);
  Zip64 = false;
  Zip64Unreadable = false;
  Zip64OnOtherVolume = false;
}

// How much a candidate end record looks like the archive's own: a comment
// can hold "PK\5\6" and 18 more bytes, and such a decoy must not hide the
// entries. The record whose comment length reaches the end of the file and
// in front of which a central directory really lies ranks first.
int TEndCentral::Rank(TStream& stream, int64_t fileSize) const {
  if (!DirectoryFitsBefore()) return 0;
  const bool reachesEnd = RecordOffset + kEndCentralSize + CommentLength == fileSize;
  return 1 + (reachesEnd ? 1 : 0) + (DirectoryPrecedes(stream) ? 2 : 0);
}

// A central header starts the directory (at its offset, or where a prefix
// the offsets do not count moved it), or the directory is empty and ends
// where the record starts. Volume sets keep it elsewhere: taken on trust.
bool TEndCentral::DirectoryPrecedes(TStream& stream) const {
  if (ThisDisk != 0 || CentralStartDisk != 0) return true;
  const int64_t end = Zip64 ? Zip64RecordOffset : RecordOffset;
  if (CentralDirSize == 0)
    return TotalEntries == 0 && CentralDirOffset == static_cast<uint64_t>(end);
  auto centralAt = [&stream](int64_t pos) {
    uint8_t sig[4];
    stream.Seek(pos, soBeginning);
    return pos >= 0 && stream.Read(sig, 4) == 4 && GetU32(sig) == kCentralHeaderSig;
  };
  return centralAt(static_cast<int64_t>(CentralDirOffset)) ||
         centralAt(end - static_cast<int64_t>(CentralDirSize));
}

bool TEndCentral::Locate(TStream& stream) {
  int64_t size = stream.Size();
  if (size < kEndCentralSize) return size == 0;
  const int64_t window = std::min<int64_t>(65535 + kEndCentralSize, size);
  std::vector<uint8_t> buf(static_cast<size_t>(window));
  stream.Seek(size - window, soBeginning);
  if (stream.Read(buf.data(), window) != window) return false;
  // The best ranked record, the nearest to the end among equals; when none
  // has a directory that can lie in front of it, the nearest one (a damaged
  // archive is still read as far as it goes).
  constexpr int kBest = 4;
  int64_t chosen = -1;
  int chosenRank = -1;
  for (int64_t i = window - kEndCentralSize; i >= 0 && chosenRank < kBest; --i) {
    if (buf[static_cast<size_t>(i)] != 'P' ||
        GetU32(&buf[static_cast<size_t>(i)]) != kEndCentralSig)
      continue;
    DecodeAt(stream, buf, i, size - window);
    const int rank = Rank(stream, size);
    if (rank > chosenRank) chosen = i, chosenRank = rank;
  }
  if (chosen < 0) return false;
  DecodeAt(stream, buf, chosen, size - window);
  return true;
}

void TEndCentral::DecodeAt(TStream& stream, const std::vector<uint8_t>& window, int64_t i,
                           int64_t windowStart) {
  Decode(&window[static_cast<size_t>(i)]);
  RecordOffset = i + windowStart;
  CommentOffset = RecordOffset + kEndCentralSize;
  ReadZip64(stream);
}

void TEndCentral::Write(TStream& stream, int64_t zip64At) {
  Zip64 = NeedsZip64();
  if (Zip64) {
    Zip64RecordOffset = zip64At < 0 ? stream.Position() : zip64At;
    WriteZip64(stream, Zip64RecordOffset);
  }
  uint8_t h[kEndCentralSize];
  Encode(h);
  stream.WriteBuffer(h, kEndCentralSize);
  if (CommentLength && comment_)
    stream.WriteBuffer(comment_->data(), static_cast<int64_t>(comment_->size()));
}

void TEndCentral::SetComment(const std::optional<std::string>& text) {
  if (text && !text->empty()) {
    comment_ = text->substr(0, 0xFFFF);
    CommentLength = static_cast<uint16_t>(comment_->size());
  } else {
    comment_.reset();
    CommentLength = 0;
  }
}

void TEndCentral::Assign(const TEndCentral& o) {
  Signature = o.Signature;
  ThisDisk = o.ThisDisk;
  CentralStartDisk = o.CentralStartDisk;
  EntriesThisDisk = o.EntriesThisDisk;
  TotalEntries = o.TotalEntries;
  CentralDirSize = o.CentralDirSize;
  CentralDirOffset = o.CentralDirOffset;
  CommentLength = o.CommentLength;
  CommentOffset = o.CommentOffset;
  RecordOffset = o.RecordOffset;
  Zip64 = o.Zip64;
  Zip64RecordOffset = o.Zip64RecordOffset;
  Zip64Unreadable = o.Zip64Unreadable;
  Zip64OnOtherVolume = o.Zip64OnOtherVolume;
  Zip64RecordDisk = o.Zip64RecordDisk;
  Zip64LocatorTarget = o.Zip64LocatorTarget;
  Zip64VersionNeeded = o.Zip64VersionNeeded;
  if (o.CommentLength != 0 && o.comment_) SetComment(o.comment_);
}

}  // namespace tarvex
