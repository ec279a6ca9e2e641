// SPDX-License-Identifier: MIT
#include "zip/format/extra_fields.h"

#include <time.h>

#include <limits>

#include "platform/codepage.h"
#include "zip/format/crc32.h"
#include "zip/format/le.h"

namespace tarvex {
namespace {

const uint8_t* Bytes(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// The DOS time as seconds since 1970, its local time taken for UTC: near
// enough to tell 1902 from 2039. Nothing for a missing (zero) DOS time.
std::optional<int64_t> DosSeconds(uint32_t dos) {
  if (dos == 0) return {};
  struct tm t {};
  t.tm_year = static_cast<int>(dos >> 25) + 80;
  t.tm_mon = static_cast<int>((dos >> 21) & 15) - 1;
  t.tm_mday = static_cast<int>((dos >> 16) & 31);
  t.tm_hour = static_cast<int>((dos >> 11) & 31);
  t.tm_min = static_cast<int>((dos >> 5) & 63);
  t.tm_sec = static_cast<int>(dos & 31) * 2;
  return static_cast<int64_t>(::timegm(&t));
}

// A 32-bit Unix time. The fields define it as signed, but tools wrote times
// after January 2038 unsigned: a negative value is taken unsigned when the
// entry's DOS time lies past 2038 too (a file from 2039 is not from 1902).
// A DOS time cannot be earlier than 1980, so it says nothing about a file
// older than that, which keeps its negative time. The DOS time is converted
// only for a negative value: a conversion per entry costs a listing of
// 65,535 entries several percent.
int64_t UnixTime32(const uint8_t* p, uint32_t dosDateTime) {
  const int64_t asSigned = static_cast<int32_t>(GetU32(p));
  if (asSigned >= 0) return asSigned;
  // The DOS time is local: up to a day either side of UTC.
  constexpr int64_t kLast32BitDay = std::numeric_limits<int32_t>::max() - 86400;
  const std::optional<int64_t> dos = DosSeconds(dosDateTime);
  if (!dos || *dos < kLast32BitDay) return asSigned;
  return GetU32(p);
}

uint64_t GetU64(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

// 0x5455: a flags byte, then the times its low bits announce, modification
// time first. The central copy holds at most the modification time.
std::optional<int64_t> TimestampTime(std::string_view data, uint32_t dos) {
  if (data.size() < 5 || !(Bytes(data)[0] & 1)) return {};
  return UnixTime32(Bytes(data) + 1, dos);
}

// 0x000A: 4 reserved bytes, then attributes of tag and size; tag 1 holds the
// modification, access and creation FILETIMEs (100 ns steps since 1601).
std::optional<int64_t> NtfsTime(std::string_view data) {
  constexpr int64_t kTicks = 10000000;
  constexpr int64_t kEpochDelta = 11644473600;  // seconds from 1601 to 1970
  size_t pos = 4;
  while (pos + 4 <= data.size()) {
    uint16_t tag = GetU16(Bytes(data) + pos);
    uint16_t size = GetU16(Bytes(data) + pos + 2);
    pos += 4;
    if (pos + size > data.size()) return {};
    if (tag == 1 && size >= 8) {
      uint64_t ticks = GetU64(Bytes(data) + pos);
      if (ticks == 0 || ticks > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return {};
      return static_cast<int64_t>(ticks) / kTicks - kEpochDelta;
    }
    pos += size;
  }
  return {};
}

// 0x5855 (old Info-ZIP) and 0x000D (PKWARE): access time, then modification
// time (user and group ids follow, in 0x5855 only in the local copy).
std::optional<int64_t> UnixBlockTime(std::string_view data, uint32_t dos) {
  if (data.size() < 8) return {};
  return UnixTime32(Bytes(data) + 4, dos);
}

}  // namespace

std::optional<std::string_view> FindExtraBlock(std::string_view extra, uint16_t id) {
  size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    uint16_t blockId = GetU16(Bytes(extra) + pos);
    uint16_t size = GetU16(Bytes(extra) + pos + 2);
    pos += 4;
    if (pos + size > extra.size()) return {};
    if (blockId == id) return extra.substr(pos, size);
    pos += size;
  }
  return {};
}

std::optional<std::string> UnicodeExtraText(std::string_view extra, uint16_t id,
                                            const std::string& headerBytes) {
  auto data = FindExtraBlock(extra, id);
  if (!data || data->size() < 5 || Bytes(*data)[0] != 1) return {};
  uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(headerBytes.data()),
                              headerBytes.size());
  if (GetU32(Bytes(*data) + 1) != crc) return {};
  std::string text(data->substr(5));
  if (!platform::IsValidUtf8(text)) return {};
  return text;
}

std::optional<int64_t> ExtraModTime(std::string_view extra, uint32_t dosDateTime) {
  if (auto data = FindExtraBlock(extra, kExtraTimestamp))
    if (auto t = TimestampTime(*data, dosDateTime)) return t;
  if (auto data = FindExtraBlock(extra, kExtraNtfs))
    if (auto t = NtfsTime(*data)) return t;
  for (uint16_t id : {kExtraInfoZipUnixOld, kExtraPkwareUnix})
    if (auto data = FindExtraBlock(extra, id))
      if (auto t = UnixBlockTime(*data, dosDateTime)) return t;
  return {};
}

// Times after January 2038 go in unsigned, as Info-ZIP's zip writes them and
// as unzip, 7-Zip and our reader take them beside a DOS date past 2038 (see
// UnixTime32); a time past February 2106 fits in neither reading and is left
// out, the DOS time alone keeping the date.
std::string TimestampExtra(int64_t modTime) {
  if (modTime < std::numeric_limits<int32_t>::min() ||
      modTime > std::numeric_limits<uint32_t>::max())
    return {};
  uint8_t block[9];
  PutU16(block, kExtraTimestamp);
  PutU16(block + 2, 5);
  block[4] = 1;  // modification time present
  PutU32(block + 5, static_cast<uint32_t>(modTime));
  return std::string(reinterpret_cast<const char*>(block), sizeof block);
}

}  // namespace tarvex
