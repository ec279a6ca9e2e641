// SPDX-License-Identifier: MIT
// CRC-32 of the zip format: reflected polynomial 0xEDB88320, register
// started at all ones and complemented at the end. The first table is the
// classic 256-entry one that the traditional cipher also uses for its key
// update; the other seven let UpdateCrc32 take eight bytes per step
// ("slicing by 8"), which gives the same result as the byte loop. Where the
// processor has a carry-less multiply (checked at run time), long runs are
// folded 64 bytes per step instead, several times faster than the tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvex {

using TCrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr TCrcTables MakeCrcTables() {
  TCrcTables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (size_t s = 1; s < 8; ++s) t[s][n] = (t[s - 1][n] >> 8) ^ t[0][t[s - 1][n] & 0xFF];
  return t;
}

inline constexpr TCrcTables kCrcTables = MakeCrcTables();
inline constexpr const std::array<uint32_t, 256>& CrcTable = kCrcTables[0];

// One byte through the register (no pre- or post-conditioning).
constexpr uint32_t CrcByte(uint32_t crc, uint8_t b) {
  return CrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

// Runs the register over len bytes (no pre- or post-conditioning): start with
// 0xFFFFFFFF and complement the final value.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t len);

// The two ways UpdateCrc32 takes, for tests and benchmarks: the tables
// alone, and carry-less multiply folding (the tables where the processor
// lacks it; see Crc32FoldingAvailable).
uint32_t UpdateCrc32Sliced(uint32_t crc, const uint8_t* data, size_t len);
uint32_t UpdateCrc32Folded(uint32_t crc, const uint8_t* data, size_t len);
bool Crc32FoldingAvailable();

// The complete checksum of one buffer.
inline uint32_t Crc32(const uint8_t* data, size_t len) {
  return ~UpdateCrc32(0xFFFFFFFFu, data, len);
}

}  // namespace tarvex
