// SPDX-License-Identifier: MIT
// Stored archives built byte by byte, for tests that need entries with a
// given host, mode, attributes or date that no peer tool writes on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::testing {

// Little-endian fields appended to a record being built.
void Put16(std::string& out, uint32_t v);
void Put32(std::string& out, uint32_t v);

struct TStoredEntry {
  std::string name;
  std::string data;
  uint16_t madeBy = 0x031E;                                    // made on Unix, version 3.0
  uint32_t external = 0100644u << 16;                          // a regular file, rw-r--r--
  uint32_t dosDateTime = ((40u << 9) | (1u << 5) | 1u) << 16;  // 2020-01-01 00:00:00
};

// A Unix symbolic link entry pointing to target.
TStoredEntry StoredLink(const std::string& name, const std::string& target);
// An entry made on FAT (no Unix mode), read-only when asked.
TStoredEntry StoredDosFile(const std::string& name, const std::string& data, bool readOnly);
// The DOS date and time of a local date.
uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second);

// The bytes of a stored archive of entries (no extra fields).
std::string StoredZip(const std::vector<TStoredEntry>& entries);

}  // namespace tarvex::testing
