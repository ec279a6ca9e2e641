// SPDX-License-Identifier: MIT
#include "tests/support/stored_zip.h"

#include "zip/format/crc32.h"

namespace tarvex::testing {

// Writes the low 16 bits, low byte first; higher bits of v are dropped.
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Low half first, so 0x04034b50 becomes the bytes 50 4b 03 04.
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

namespace {

// The fields the local header and the central record share.
void PutCommon(std::string& rec, const TStoredEntry& e, uint32_t crc) {
  auto size = static_cast<uint32_t>(e.data.size());
  Put16(rec, 20);  // version needed
  Put16(rec, 0);   // flags
  Put16(rec, 0);   // stored
  Put32(rec, e.dosDateTime);
  Put32(rec, crc);
  // Stored data is uncompressed, so the compressed and the plain size are both its length.
  Put32(rec, size);
  Put32(rec, size);
  Put16(rec, static_cast<uint32_t>(e.name.size()));
  Put16(rec, 0);  // extra length
}

}  // namespace

TStoredEntry StoredLink(const std::string& name, const std::string& target) {
  TStoredEntry e{name, target};
  // The Unix mode 0120777 (a link, rwxrwxrwx) goes in the high 16 bits; the target is the entry's
  // data.
  e.external = 0120777u << 16;
  return e;
}

TStoredEntry StoredDosFile(const std::string& name, const std::string& data, bool readOnly) {
  TStoredEntry e{name, data};
  e.madeBy = 20;  // FAT
  // DOS attributes sit in the low byte: 0x01 read-only, 0x20 archive.
  e.external = readOnly ? 0x01 : 0x20;
  return e;
}

uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(month) << 5) |
                  static_cast<uint32_t>(day);
  uint32_t time = (static_cast<uint32_t>(hour) << 11) | (static_cast<uint32_t>(minute) << 5) |
                  static_cast<uint32_t>(second / 2);
  // Seconds are halved, so odd ones round down; 2020-01-01 00:00:00 gives the date
  // (40<<9)|(1<<5)|1 = 0x5021 and the time 0, so 0x50210000.
  return (date << 16) | time;
}

// Local records and data collect in out and central records in central, which is appended once
// every offset is known, followed by the end record.
std::string StoredZip(const std::vector<TStoredEntry>& entries) {
  std::string out, central;
  for (const auto& e : entries) {
    // CRC-32 with the usual start value 0xFFFFFFFF and a final inversion.
    uint32_t crc =
        ~UpdateCrc32(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(e.data.data()), e.data.size());
    auto offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    PutCommon(out, e, crc);
    out += e.name + e.data;
    Put32(central, 0x02014b50);
    Put16(central, e.madeBy);
    PutCommon(central, e, crc);
    Put16(central, 0);  // comment length
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, e.external);
    Put32(central, offset);
    central += e.name;
  }
  auto centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  // Disk numbers 0, the entry count twice, then the central directory's size and offset, and a
  // comment length of 0.
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

}  // namespace tarvex::testing
