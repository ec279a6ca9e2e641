// SPDX-License-Identifier: MIT
#include "zip/format/crc32.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARVEX_CRC_FOLDING 1
#endif

namespace tarvex {

static_assert(std::endian::native == std::endian::little,
              "the 8-byte step reads words little-endian");
static_assert(CrcTable[1] == 0x77073096u, "CRC-32 table must use the reflected zip polynomial");

uint32_t UpdateCrc32Sliced(uint32_t crc, const uint8_t* data, size_t len) {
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
  // The tails of short runs (names, small entries, what folding leaves)
  // are most of the calls: four more bytes in one step, then byte by byte.
  if (len >= 4) {
    uint32_t word;
    std::memcpy(&word, data, 4);
    word ^= crc;
    crc =
        t[3][word & 0xFF] ^ t[2][(word >> 8) & 0xFF] ^ t[1][(word >> 16) & 0xFF] ^ t[0][word >> 24];
    data += 4;
    len -= 4;
  }
  while (len--) crc = CrcByte(crc, *data++);
  return crc;
}

#ifdef TARVEX_CRC_FOLDING

namespace {

// Folding constants for the reflected polynomial: x^(4*128+32), x^(4*128-32)
// mod P (four lanes of 128 bits), x^(128+32), x^(128-32) mod P (one lane),
// x^64 mod P, and the Barrett pair (P' = x^64 / P, P itself).
alignas(16) constexpr uint64_t kFold4[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) constexpr uint64_t kFold1[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) constexpr uint64_t kFold64[2] = {0x0163cd6124, 0x0000000000};
alignas(16) constexpr uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i acc, __m128i k, __m128i data) {
  __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), data);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// len is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldBlocks(uint32_t crc, const uint8_t* p,
                                                             size_t len) {
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  len -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  while (len >= 64) {
    x1 = Fold(x1, k, Load(p));
    x2 = Fold(x2, k, Load(p + 16));
    x3 = Fold(x3, k, Load(p + 32));
    x4 = Fold(x4, k, Load(p + 48));
    p += 64;
    len -= 64;
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  while (len >= 16) {
    x1 = Fold(x1, k, Load(p));
    p += 16;
    len -= 16;
  }

  // 128 bits to 64, then Barrett reduction to the 32-bit remainder.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, low32);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), x2);

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  x2 = _mm_and_si128(x1, low32);
  x2 = _mm_clmulepi64_si128(x2, k, 0x10);
  x2 = _mm_and_si128(x2, low32);
  x2 = _mm_clmulepi64_si128(x2, k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

}  // namespace

bool Crc32FoldingAvailable() {
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

uint32_t UpdateCrc32Folded(uint32_t crc, const uint8_t* data, size_t len) {
  if (len >= 64) {
    size_t whole = len & ~size_t{15};
    crc = FoldBlocks(crc, data, whole);
    data += whole;
    len -= whole;
  }
  return UpdateCrc32Sliced(crc, data, len);
}

#else

bool Crc32FoldingAvailable() {
  return false;
}

uint32_t UpdateCrc32Folded(uint32_t crc, const uint8_t* data, size_t len) {
  return UpdateCrc32Sliced(crc, data, len);
}

#endif

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t len) {
  // Short runs (names, headers) are not worth the vector set-up.
  if (len >= 64 && Crc32FoldingAvailable()) return UpdateCrc32Folded(crc, data, len);
  return UpdateCrc32Sliced(crc, data, len);
}

}  // namespace tarvex
