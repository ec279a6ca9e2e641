// SPDX-License-Identifier: MIT
// The Zip64 records: the extended-information extra field (0x0001) of local
// and central headers, and the Zip64 end record with its locator. Archives
// hold them when a size, an offset, a disk number or the entry count passes
// what the classic 16- and 32-bit fields can hold.
#include <algorithm>

#include "zip/format/le.h"
#include "zip/format/zip_records.h"

namespace tarvex {

namespace {

// Takes the next 8 (or 4) bytes of a Zip64 field into value; false when the
// field is too short to hold them, and then the value stays as it was.
bool Take64(const uint8_t*& p, const uint8_t* end, uint64_t& value) {
  if (end - p < 8) return false;
  value = GetU64(p);
  p += 8;
  return true;
}

bool Take32(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
  if (end - p < 4) return false;
  value = GetU32(p);
  p += 4;
  return true;
}

}  // namespace

bool TZipHeaderInfo::NeedsZip64Local() const {
  return CompressedSize >= kZip64Marker32 || UncompressedSize >= kZip64Marker32;
}

bool TZipHeaderInfo::NeedsZip64Central() const {
  return NeedsZip64Local() || LocalHeaderOffset >= kZip64Marker32 ||
         DiskNumberStart >= kZip64Marker16;
}

// The field holds exactly the values whose classic field has the marker, in
// the fixed order: uncompressed size, compressed size, offset, disk.
std::string TZipHeaderInfo::CentralZip64Field() const {
  if (!NeedsZip64Central()) return {};
  uint8_t buf[4 + 28];
  uint8_t* p = buf + 4;
  auto put64 = [&p](uint64_t v) {
    PutU64(p, v);
    p += 8;
  };
  if (UncompressedSize >= kZip64Marker32) put64(UncompressedSize);
  if (CompressedSize >= kZip64Marker32) put64(CompressedSize);
  if (LocalHeaderOffset >= kZip64Marker32) put64(LocalHeaderOffset);
  if (DiskNumberStart >= kZip64Marker16) {
    PutU32(p, DiskNumberStart);
    p += 4;
  }
  PutU16(buf, kZip64ExtraId);
  PutU16(buf + 2, static_cast<uint16_t>(p - buf - 4));
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(p - buf));
}

// Only a classic field holding the marker takes a value from the Zip64
// field: writers that add the field for other reasons (or fill it with
// zeros, as some do in local headers) must not override real values. A
// local header is the exception the format makes: when its field is there
// with both sizes, they come as a pair even when only one overflowed.
void TZipHeaderInfo::ApplyZip64Extra(std::string_view extra, bool local) {
  const auto* data = reinterpret_cast<const uint8_t*>(extra.data());
  const uint8_t* end = data + extra.size();
  for (const uint8_t* f = data; end - f >= 4;) {
    const uint16_t id = GetU16(f);
    const uint16_t length = GetU16(f + 2);
    const uint8_t* p = f + 4;
    const uint8_t* fieldEnd = p + std::min<ptrdiff_t>(length, end - p);
    f = fieldEnd;
    if (id != kZip64ExtraId) continue;
    if (local) {
      Zip64Local = true;
      bool marked = UncompressedSize == kZip64Marker32 || CompressedSize == kZip64Marker32;
      if (marked && fieldEnd - p >= 16) {
        UncompressedSize = GetU64(p);
        CompressedSize = GetU64(p + 8);
        return;
      }
    }
    if (UncompressedSize == kZip64Marker32 && !Take64(p, fieldEnd, UncompressedSize)) return;
    if (CompressedSize == kZip64Marker32 && !Take64(p, fieldEnd, CompressedSize)) return;
    if (local) return;
    if (LocalHeaderOffset == kZip64Marker32 && !Take64(p, fieldEnd, LocalHeaderOffset)) return;
    if (DiskNumberStart == kZip64Marker16) Take32(p, fieldEnd, DiskNumberStart);
    return;
  }
}

std::string WithoutExtraField(std::string_view extra, uint16_t id, bool& found) {
  found = false;
  std::string kept;
  const auto* data = reinterpret_cast<const uint8_t*>(extra.data());
  size_t at = 0;
  while (extra.size() - at >= 4) {
    const size_t length = std::min<size_t>(GetU16(data + at + 2), extra.size() - at - 4);
    if (GetU16(data + at) == id)
      found = true;
    else
      kept.append(extra, at, 4 + length);
    at += 4 + length;
  }
  // Bytes too few to be a field are kept as they were.
  kept.append(extra, at, std::string::npos);
  return kept;
}

// ---- The Zip64 end record ------------------------------------------------

bool TEndCentral::NeedsZip64() const {
  return ThisDisk >= kZip64Marker16 || CentralStartDisk >= kZip64Marker16 ||
         EntriesThisDisk >= kZip64Marker16 || TotalEntries >= kZip64Marker16 ||
         CentralDirSize >= kZip64Marker32 || CentralDirOffset >= kZip64Marker32;
}

// "PK\5\6" inside a comment or in the data of an archive without an end
// record (a bare self-extractor stub) is no end record: a single-volume
// directory must lie in front of the record that describes it. A prefix
// the offsets do not account for only moves the directory further back.
bool TEndCentral::DirectoryFitsBefore() const {
  if (ThisDisk != 0 || CentralStartDisk != 0) return true;  // it lies on another volume
  const auto end = static_cast<uint64_t>(Zip64 ? Zip64RecordOffset : RecordOffset);
  return CentralDirSize <= end && CentralDirOffset <= end - CentralDirSize;
}

// The locator sits right in front of the end record. Its offset is where
// the writer put the Zip64 end record; an archive behind a prefix it does
// not account for has it further on, directly in front of the locator. A
// volume set may have it on an earlier volume than the locator, which the
// caller reads (ReadZip64FromVolume). A record found on the locator's own
// volume is taken first all the same: writers that name the wrong disk in
// the locator were read that way before.
void TEndCentral::ReadZip64(TStream& stream) {
  const int64_t locatorAt = RecordOffset - kZip64LocatorSize;
  if (locatorAt < 0) return;
  uint8_t loc[kZip64LocatorSize];
  stream.Seek(locatorAt, soBeginning);
  if (stream.Read(loc, kZip64LocatorSize) != kZip64LocatorSize ||
      GetU32(loc) != kZip64EndLocatorSig)
    return;
  const uint32_t recordDisk = GetU32(loc + 4);
  const uint64_t stated = GetU64(loc + 8);
  const uint32_t volumes = GetU32(loc + 16);
  const bool here = locatorAt >= kZip64EndCentralSize;
  if (here && stated <= static_cast<uint64_t>(locatorAt) &&
      DecodeZip64(stream, static_cast<int64_t>(stated), locatorAt))
    return;
  if (here && DecodeZip64(stream, locatorAt - kZip64EndCentralSize, locatorAt)) return;
  // Only the last volume of a set, as its classic record says too, sends
  // readers to an earlier one: a single file whose locator counts volumes
  // (damage, or a chance "PK\6\7") is read as it always was.
  const bool lastOfSet =
      ThisDisk == kZip64Marker16 ? volumes > 1 : ThisDisk != 0 && volumes == ThisDisk + 1;
  if (lastOfSet && recordDisk < volumes - 1) {
    Zip64OnOtherVolume = true;
    Zip64RecordDisk = recordDisk;
    Zip64LocatorTarget = stated;
    // The locator lies on the last volume, whatever a marker in the
    // classic field says.
    if (ThisDisk == kZip64Marker16) ThisDisk = volumes - 1;
    return;
  }
  Zip64Unreadable = here;
}

// On its own volume the record ends at the end of the file at the latest.
bool TEndCentral::ReadZip64FromVolume(TStream& volume) {
  const int64_t size = volume.Size();
  Zip64OnOtherVolume = false;
  Zip64Unreadable = Zip64LocatorTarget > static_cast<uint64_t>(size) ||
                    !DecodeZip64(volume, static_cast<int64_t>(Zip64LocatorTarget), size);
  return !Zip64Unreadable;
}

bool TEndCentral::HasZip64Markers() const {
  return ThisDisk == kZip64Marker16 || CentralStartDisk == kZip64Marker16 ||
         EntriesThisDisk == kZip64Marker16 || TotalEntries == kZip64Marker16 ||
         CentralDirSize == kZip64Marker32 || CentralDirOffset == kZip64Marker32;
}

bool TEndCentral::DecodeZip64(TStream& stream, int64_t at, int64_t locatorAt) {
  uint8_t r[kZip64EndCentralSize];
  if (at < 0 || at + kZip64EndCentralSize > locatorAt) return false;
  stream.Seek(at, soBeginning);
  if (stream.Read(r, kZip64EndCentralSize) != kZip64EndCentralSize ||
      GetU32(r) != kZip64EndCentralSig)
    return false;
  // The record's own size counts from behind its size field; it must end
  // where the locator begins or before.
  const uint64_t recordSize = GetU64(r + 4);
  if (recordSize < kZip64EndCentralSize - 12 ||
      recordSize > static_cast<uint64_t>(locatorAt - at - 12))
    return false;
  Zip64Unreadable = false;
  Zip64VersionNeeded = GetU16(r + 14);
  ThisDisk = GetU32(r + 16);
  CentralStartDisk = GetU32(r + 20);
  EntriesThisDisk = GetU64(r + 24);
  TotalEntries = GetU64(r + 32);
  CentralDirSize = GetU64(r + 40);
  CentralDirOffset = GetU64(r + 48);
  Zip64 = true;
  Zip64RecordOffset = at;
  return true;
}

void TEndCentral::WriteZip64(TStream& stream, int64_t at) const {
  uint8_t r[kZip64EndCentralSize + kZip64LocatorSize];
  PutU32(r, kZip64EndCentralSig);
  PutU64(r + 4, kZip64EndCentralSize - 12);
  PutU16(r + 12, (3 << 8) | kVersionZip64);
  PutU16(r + 14, kVersionZip64);
  PutU32(r + 16, ThisDisk);
  PutU32(r + 20, CentralStartDisk);
  PutU64(r + 24, EntriesThisDisk);
  PutU64(r + 32, TotalEntries);
  PutU64(r + 40, CentralDirSize);
  PutU64(r + 48, CentralDirOffset);
  uint8_t* l = r + kZip64EndCentralSize;
  PutU32(l, kZip64EndLocatorSig);
  PutU32(l + 4, ThisDisk);
  PutU64(l + 8, static_cast<uint64_t>(at));
  PutU32(l + 16, ThisDisk + 1);
  stream.WriteBuffer(r, sizeof r);
}

}  // namespace tarvex
