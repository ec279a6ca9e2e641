// SPDX-License-Identifier: MIT
// Integrity checks of the reader: the end record, the central directory and
// the local headers must agree before an archive counts as sound. What the
// reader had to work around becomes a directory warning; an entry that
// cannot be trusted is marked damaged and is refused when it is extracted
// or tested, with a message that says what is wrong.
#include "zip/read/integrity.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/codepage.h"
#include "zip/format/entry_text.h"
#include "zip/format/extra_fields.h"
#include "zip/format/le.h"
#include "zip/vodizora.h"

namespace tarvex {

namespace {

constexpr uint32_t kZip64Marker = 0xFFFFFFFF;

// Empty data of any method fits in a few bytes (an empty deflate stream is
// 2); a directory entry with more than this carries data it cannot hold.
constexpr uint32_t kEmptyStreamSlack = 64;

// Every block of an extra field is an id, a length and that many bytes; a
// block whose length runs past the field is damage. Up to three bytes left
// over are tolerated: aligning tools pad the local extra field with them.
bool ExtraFieldWellFormed(const std::string& extra) {
  size_t at = 0;
  while (extra.size() - at >= 4) {
    size_t length = GetU16(reinterpret_cast<const uint8_t*>(extra.data()) + at + 2);
    at += 4;
    if (length > extra.size() - at) return false;
    at += length;
  }
  return true;
}

// A size the local header gives for real: not left 0 for a data descriptor
// and not the Zip64 marker whose value lives in an extra field.
bool SizeKnown(uint64_t localValue, uint16_t localFlags) {
  if (localValue == kZip64Marker) return false;
  return !(localFlags & kFlagDataDescriptor) || localValue != 0;
}

bool NameMatches(const std::string& raw, uint16_t localFlags, const std::string& localExtra,
                 const TZipHeaderInfo& e, const std::string& charset) {
  const std::string name = e.FullName();
  // The central record decides how its bytes are read (host, flag, Unicode
  // Path field, code page); the local header has no host field and may carry
  // the flag or the field alone. Any of these readings counts.
  const int host = e.VersionMadeBy >> 8;
  const uint16_t both = localFlags | e.Flags;
  return DecodeEntryName(raw, e.Flags, host, e.CentralExtra(), charset) == name ||
         DecodeEntryName(raw, both, host, e.CentralExtra(), charset) == name ||
         DecodeEntryName(raw, both, host, localExtra, charset) == name;
}

// The name bytes of the entry's central record, when that record lies in
// the stream; empty when it cannot be read there.
std::optional<std::string> CentralRawName(TStream& s, const TZipHeaderInfo& e) {
  uint8_t h[kCentralHeaderSize];
  s.Seek(static_cast<int64_t>(e.CentralRecordOffset), soBeginning);
  if (s.Read(h, kCentralHeaderSize) != kCentralHeaderSize || GetU32(h) != kCentralHeaderSig)
    return std::nullopt;
  std::string raw(GetU16(h + 28), '\0');
  if (!raw.empty() &&
      s.Read(raw.data(), static_cast<int64_t>(raw.size())) != static_cast<int64_t>(raw.size()))
    return std::nullopt;
  return raw;
}

// Both headers hold the same bytes; a name decoded from another field (a
// Unicode Path extra field) is not a difference.
bool SameRawName(std::string a, std::string b) {
  std::replace(a.begin(), a.end(), '\\', '/');
  std::replace(b.begin(), b.end(), '\\', '/');
  return a == b;
}

// Some writers put a stand-in ("xx") for what the code page cannot hold
// into the local name and the real name into a Unicode Path field, its CRC
// made for the local bytes or for the central record's: the local header
// then names the same entry.
bool LocalUnicodePathNamesEntry(const std::string& localExtra, const std::string& localRaw,
                                const std::string& centralRaw, const TZipHeaderInfo& e) {
  auto text = UnicodeExtraText(localExtra, kExtraUnicodePath, localRaw);
  if (!text) text = UnicodeExtraText(localExtra, kExtraUnicodePath, centralRaw);
  if (!text) return false;
  SlashesToDos(*text);
  return *text == e.FullName();
}

// The local name bytes are the entry's name itself, and the CRC-32 of the
// central record's name bytes is theirs too. The CRC alone could be forged;
// together with the name, which was decoded from the central bytes, it says
// the two headers hold the same bytes whenever the name was stored as it
// reads (ASCII or UTF-8) - almost every entry. When the central bytes were
// the name itself, the name alone says it.
bool SameAsCentralName(const std::string& raw, const TZipHeaderInfo& e) {
  if (!e.CentralNameKnown || !SameNameBytes(raw, e.FullNameView())) return false;
  return e.CentralNameVerbatim || NameBytesCrc(raw) == e.CentralNameCrc;
}

// The local header names the entry the central record does. For almost every
// entry this reads nothing more; otherwise (a name in a code page or from a
// Unicode Path field, a stand-in local name) the central record is read
// again.
bool LocalNameAgrees(TStream& s, const TZipHeaderInfo& e, bool centralHere, const std::string& raw,
                     uint16_t flags, const std::string& extra, const std::string& charset) {
  if (!centralHere) return NameMatches(raw, flags, extra, e, charset);
  if (SameAsCentralName(raw, e)) return true;
  std::optional<std::string> centralName = CentralRawName(s, e);
  if (!centralName) return NameMatches(raw, flags, extra, e, charset);
  return SameRawName(raw, *centralName) || LocalUnicodePathNamesEntry(extra, raw, *centralName, e);
}

// Reads the name and the extra field that follow a local header (one read
// when they are short, as they almost always are); false when the file ends
// first.
bool ReadNameAndExtra(TStream& s, size_t nameLength, size_t extraLength, std::string& raw,
                      std::string& extra) {
  char both[512];
  const size_t total = nameLength + extraLength;
  if (total <= sizeof both) {
    const bool whole =
        total == 0 || s.Read(both, static_cast<int64_t>(total)) == static_cast<int64_t>(total);
    raw.assign(both, whole ? nameLength : 0);
    extra.assign(both + nameLength, whole ? extraLength : 0);
    return whole;
  }
  raw.assign(nameLength, '\0');
  extra.assign(extraLength, '\0');
  auto length = [](const std::string& text) { return static_cast<int64_t>(text.size()); };
  return (raw.empty() || s.Read(raw.data(), length(raw)) == length(raw)) &&
         (extra.empty() || s.Read(extra.data(), length(extra)) == length(extra));
}

}  // namespace

std::string ShownName(const TZipHeaderInfo& e) {
  return e.StoredName();
}

int64_t VerifyLocalHeader(TStream& s, const TZipHeaderInfo& e, bool centralHere, std::string& extra,
                          std::string& problem, const std::string& charset) {
  uint8_t h[kLocalHeaderSize];
  s.Seek(static_cast<int64_t>(e.LocalHeaderOffset), soBeginning);
  if (s.Read(h, kLocalHeaderSize) != kLocalHeaderSize || GetU32(h) != kLocalHeaderSig) {
    problem = "bad local header offset: " + ShownName(e);
    return -1;
  }
  uint16_t flags = GetU16(h + 6);
  const TLocalLengths lengths = LocalHeaderLengths(h);
  const size_t nameLength = lengths.name;
  const size_t extraLength = lengths.extra;
  std::string raw;
  const bool readable = ReadNameAndExtra(s, nameLength, extraLength, raw, extra);
  const int64_t dataStart =
      static_cast<int64_t>(e.LocalHeaderOffset + kLocalHeaderSize + nameLength + extraLength);
  bool agrees = readable && GetU16(h + 8) == e.CompressionMethod &&
                LocalNameAgrees(s, e, centralHere, raw, flags, extra, charset);
  s.Seek(dataStart, soBeginning);  // the name check may have read the central record
  // Sizes past 32 bits stand in the local header's Zip64 field.
  TZipHeaderInfo local;
  local.CompressedSize = GetU32(h + 18);
  local.UncompressedSize = GetU32(h + 22);
  if (readable) local.ApplyZip64Extra(extra, true);
  if (agrees && SizeKnown(local.CompressedSize, flags) && local.CompressedSize != e.CompressedSize)
    agrees = false;
  if (agrees && SizeKnown(local.UncompressedSize, flags) &&
      local.UncompressedSize != e.UncompressedSize)
    agrees = false;
  if (!agrees) {
    problem = "local header does not match the central directory: " + ShownName(e);
    return -1;
  }
  if (!ExtraFieldWellFormed(extra)) {
    problem = "extra field longer than its record: " + ShownName(e);
    return -1;
  }
  return dataStart;
}

// ---- Directory checks of the reader ---------------------------------------

void TVODIzOra::MarkDamaged(const TZipHeaderInfo* entry, const std::string& message) {
  entryDamage_.emplace(entry, message);  // the first finding stays
}

std::string TVODIzOra::DamageOf(const TZipHeaderInfo* entry) const {
  if (entryDamage_.empty()) return {};  // a sound archive: no lookup per entry
  auto it = entryDamage_.find(entry);
  return it == entryDamage_.end() ? std::string() : it->second;
}

std::string TVODIzOra::EntryDamage(int i) const {
  return DamageOf(&EntryAt(i));
}

void TVODIzOra::ReportEntryError(int index, const std::string& message) {
  if (OnEntryError)
    OnEntryError(*this, index, message);
  else if (OnBadCRC)
    OnBadCRC(*this, 0, EntryAt(index).CRC32, index);
}

static std::string StaticDamage(const TZipHeaderInfo& e, int number) {
  const bool nameless = e.FullNameView().empty();
  if (nameless && !e.NameEndedAtNul) return Format("entry %d has an empty name", number);
  bool zip64 = e.CompressedSize == kZip64Marker || e.UncompressedSize == kZip64Marker;
  if (e.FileName().empty() && !nameless) {
    uint32_t slack = e.CompressionMethod == 0 ? 0 : kEmptyStreamSlack;
    if (e.IsEncrypted()) slack += 12;
    if (e.UncompressedSize != 0 || e.CompressedSize > slack)
      return "directory entry with data: " + ShownName(e);
  }
  uint32_t header = e.IsEncrypted() ? 12 : 0;
  // PKWARE strong encryption adds a header of its own length; such entries
  // are refused by name when they are extracted.
  bool strong = e.IsEncrypted() && (e.Flags & kFlagStrongEncryption);
  if (!zip64 && !strong && e.CompressionMethod == 0 &&
      static_cast<uint64_t>(e.CompressedSize) != uint64_t{e.UncompressedSize} + header)
    return "sizes of a stored entry differ: " + ShownName(e);
  return {};
}

// Each entry's own record must make sense (StaticDamage), and then the
// entries together: the central directory gives where every entry's local
// header starts and how much data follows it; at the least a 30-byte header
// and the compressed size. Entries whose spans overlap share bytes: a zip
// bomb that quotes one entry's data inside another's, or a directory that
// does not describe the file. One pass over the entries does both (65,535 of
// them are more than the caches hold); what an entry's own record shows is
// marked first, as it comes, and what the spans show after the pass.
void TVODIzOra::CheckEntries(bool configMode) {
  struct Span {
    uint32_t disk;
    int64_t start, end;
    const TZipHeaderInfo* entry;
  };
  auto spanOf = [this](int i) {
    const TZipHeaderInfo* e = masterList_->Get(i);
    const auto start = static_cast<int64_t>(e->LocalHeaderOffset);
    return Span{e->DiskNumberStart, start,
                start + kLocalHeaderSize + static_cast<int64_t>(e->CompressedSize), e};
  };
  auto before = [](const Span& a, const Span& b) {
    return a.disk != b.disk ? a.disk < b.disk : a.start < b.start;
  };
  // The directory of a volume set, or one kept in a configuration file, is
  // not in the same file as the data.
  const bool singleFile = endRecord_.ThisDisk == 0 && !directoryRebuilt_ && !configMode &&
                          endRecord_.CentralDirOffset != kZip64Marker;
  const int64_t central = static_cast<int64_t>(endRecord_.CentralDirOffset) + offsetDelta_;
  // What is found, in the order it is marked: overlaps (both entries of
  // each), then data running into the central directory.
  std::vector<const TZipHeaderInfo*> overlapping, intoCentral;
  std::optional<Span> reach;  // the span reaching furthest so far on this disk
  auto look = [&](const Span& span) {
    if (reach && reach->disk == span.disk && span.start < reach->end) {
      overlapping.push_back(reach->entry);
      overlapping.push_back(span.entry);
    }
    if (!reach || reach->disk != span.disk || span.end > reach->end) reach = span;
    if (singleFile && span.end > central) intoCentral.push_back(span.entry);
  };
  // The master list keeps entries in this order already, unless it was
  // rebuilt from local headers: the one pass then does. Otherwise a sorted
  // copy of the spans is made (for 65,535 entries it would take 2 MiB).
  const int count = masterList_->Count();
  bool ordered = true;
  for (int i = 0; i < count; ++i) {
    const TZipHeaderInfo* e = masterList_->Get(i);
    const std::string damage = StaticDamage(*e, i + 1);
    if (!damage.empty()) MarkDamaged(e, damage);
    if (!ordered) continue;
    const Span span = spanOf(i);
    ordered = i == 0 || !before(span, spanOf(i - 1));
    if (ordered) look(span);
  }
  if (!ordered) {
    std::vector<Span> sorted;
    sorted.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) sorted.push_back(spanOf(i));
    std::sort(sorted.begin(), sorted.end(), before);
    overlapping.clear();
    intoCentral.clear();
    reach.reset();
    for (const Span& span : sorted) look(span);
  }
  for (const TZipHeaderInfo* e : overlapping)
    MarkDamaged(e, "entry data overlaps another entry: " + ShownName(*e));
  for (const TZipHeaderInfo* e : intoCentral)
    MarkDamaged(e, "entry data runs into the central directory: " + ShownName(*e));
}

// A Zip64 end record keeps the real size and place of the central
// directory; the classic end record's fields then say nothing certain.
static bool HasZip64Locator(TStream& stream, const TEndCentral& end) {
  if (end.RecordOffset < 20) return false;
  uint8_t locator[4];
  stream.Seek(end.RecordOffset - 20, soBeginning);
  return stream.Read(locator, 4) == 4 && GetU32(locator) == kZip64EndLocatorSig;
}

// The central directory ends where the end record says it does, and the end
// record follows it at once.
void TVODIzOra::CheckCentralExtent(TStream& stream, int64_t delta) {
  int64_t read = stream.Position();
  if (HasZip64Locator(stream, endRecord_)) return;
  int64_t declared =
      static_cast<int64_t>(endRecord_.CentralDirOffset) + delta + endRecord_.CentralDirSize;
  if (read != declared)
    directoryWarnings_.push_back(
        "the end record gives a wrong size or entry count for the central directory");
  else if (declared < endRecord_.RecordOffset)
    directoryWarnings_.push_back(
        Format("%lld extra bytes between the central directory and its end record",
               static_cast<long long>(endRecord_.RecordOffset - declared)));
}

// Whether a local header signature stands where every entry's adjusted
// offset points: only then were all offsets short by the same prefix.
static bool EveryLocalHeaderShifted(TStream& stream, const TSortedZip& list) {
  for (int i = 0; i < list.Count(); ++i) {
    uint8_t sig[4];
    stream.Seek(static_cast<int64_t>(list.Get(i)->LocalHeaderOffset), soBeginning);
    if (stream.Read(sig, 4) != 4 || GetU32(sig) != kLocalHeaderSig) return false;
  }
  return true;
}

void TVODIzOra::CheckDirectoryIntegrity(TStream& stream, int64_t delta, bool configMode) {
  if (!directoryRebuilt_ && !configMode && endRecord_.ThisDisk == 0 && endRecord_.TotalEntries != 0)
    CheckCentralExtent(stream, delta);
  // Every offset short by the same prefix (a stub put in front with `cat`)
  // is no damage: each entry's local header is still checked where the
  // adjusted offset puts it. Offsets wrong in another way (a local header
  // missing where an adjusted offset points) are damage. This moves the
  // stream, so it comes after the extent check, which reads its position.
  if (delta != 0 && masterList_ && EveryLocalHeaderShifted(stream, *masterList_))
    directoryNotes_.push_back(
        Format("%lld bytes before the archive, offsets adjusted", static_cast<long long>(delta)));
  else if (delta != 0)
    directoryWarnings_.push_back(
        Format("%lld extra bytes before the archive: its offsets were adjusted",
               static_cast<long long>(delta)));
  if (masterList_) CheckEntries(configMode);
}

}  // namespace tarvex
