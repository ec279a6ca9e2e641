#include "zip/format/crc32.h"

#include <bit>
#include <cstring>

namespace tarvex {

static_assert(std::endian::native == std::endian::little,
              "the 8-byte step reads words little-endian");
static_assert(CrcTable[1] == 0x77073096u, "CRC-32 table must use the reflected zip polynomial");

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t len) {
  const auto& t = kCrcTables;
  while (len >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, data, 4);
    std::memcpy(&hi, data + 4, 4);
    lo ^= crc;  // little-endian host: the register meets the first four bytes
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    data += 8;
    len -= 8;
  }
  while (len--) crc = CrcByte(crc, *data++);
  return crc;
}

}  // namespace tarvex
