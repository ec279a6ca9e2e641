// SPDX-License-Identifier: MIT
// An archive as Python's zipfile reads it: a peer's view of every entry,
// with where its local header and data lie, for tests that check what a
// rewrite kept, moved or changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::testing {

struct ZipfileEntry {
  std::string name;
  int64_t headerOffset = 0;  // of the local header
  int64_t dataStart = 0;     // behind the local header's name and extra field
  int64_t dataEnd = 0;       // dataStart + the compressed size
  int localFlags = 0;        // general purpose flags of the local header
  int centralFlags = 0;      // and of the central directory
  int method = 0;
  uint32_t crc = 0;
  int64_t compressedSize = 0;
  int64_t size = 0;
  std::string dateTime;  // year-month-day-hour-minute-second, unpadded
  std::string digest;    // SHA-1 of the raw (compressed) data, in hex
};

// The entries of the archive in central directory order; an empty list
// (and status, when given, not 0) when zipfile refuses the archive.
std::vector<ZipfileEntry> ZipfileEntries(const std::string& archive, int* status = nullptr);

}  // namespace tarvex::testing
