// SPDX-License-Identifier: MIT
#include "zip/crypto/zipcrypt.h"

#include <chrono>
#include <random>

#include "zip/format/crc32.h"

namespace tarvex {

void TZipCrypt::InitKeys(const std::string& password) {
  key0_ = 0x12345678u;
  key1_ = 0x23456789u;
  key2_ = 0x34567890u;
  // Each password byte advances the keys exactly as a plain byte would, so an empty password
  // leaves the three starting values unchanged.
  for (char c : password) UpdateKeys(static_cast<uint8_t>(c));
}

void TZipCrypt::UpdateKeys(uint8_t plain) {
  key0_ = CrcByte(key0_, plain);
  // The arithmetic is on uint32_t, so the multiply and add wrap modulo 2^32.
  key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
  key2_ = CrcByte(key2_, static_cast<uint8_t>(key1_ >> 24));
}

uint8_t TZipCrypt::KeystreamByte() const {
  // temp is at most 0xFFFF, so temp * (temp ^ 1) fits in 32 bits. For example, temp 2 gives 2 * 3
  // = 6, and 6 >> 8 = 0.
  uint32_t temp = (key2_ & 0xFFFF) | 2;
  return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

uint8_t TZipCrypt::DecryptByte(uint8_t cipher) {
  uint8_t plain = cipher ^ KeystreamByte();
  // The keys advance with the recovered plain byte, the same byte EncryptByte feeds them, so both
  // sides stay in step.
  UpdateKeys(plain);
  return plain;
}

uint8_t TZipCrypt::EncryptByte(uint8_t plain) {
  // The keystream byte must be taken before UpdateKeys changes key2_.
  uint8_t stream = KeystreamByte();
  UpdateKeys(plain);
  return plain ^ stream;
}

void TZipCrypt::DecryptBuffer(uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] = DecryptByte(data[i]);
}

void TZipCrypt::EncryptBuffer(uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] = EncryptByte(data[i]);
}

bool TZipCrypt::CheckPassword(const std::string& password, const uint8_t* header,
                              uint8_t checkByte) {
  InitKeys(password);
  uint8_t plain[kEncryptionHeaderSize];
  // Only the local copy is decrypted and header stays untouched, but the keys have advanced twelve
  // steps, ready for the first data byte.
  for (size_t i = 0; i < kEncryptionHeaderSize; ++i) plain[i] = DecryptByte(header[i]);
  return plain[kEncryptionHeaderSize - 1] == checkByte;
}

void TZipCrypt::MakeHeader(const std::string& password, uint32_t crc32, uint8_t* header) {
  InitKeys(password);
  // Seeded from a clock that ticks in nanoseconds, so that entries written in
  // the same second still get different random bytes.
  auto seed = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  std::uniform_int_distribution<int> draw(0, 32766);
  // The draw range 0..32766 shifted right by 7 gives 0..255, one full byte.
  for (size_t i = 0; i < 10; ++i) header[i] = EncryptByte(static_cast<uint8_t>(draw(random) >> 7));
  header[10] = EncryptByte(static_cast<uint8_t>(crc32 >> 16));
  header[11] = EncryptByte(static_cast<uint8_t>(crc32 >> 24));
}

void TZipCrypt::MakeHeader(const std::string& password, uint32_t crc32, const uint8_t* random,
                           uint8_t* header) {
  InitKeys(password);
  for (size_t i = 0; i < kHeaderRandomSize; ++i) header[i] = EncryptByte(random[i]);
  header[10] = EncryptByte(static_cast<uint8_t>(crc32 >> 16));
  header[11] = EncryptByte(static_cast<uint8_t>(crc32 >> 24));
}

uint8_t PasswordCheckByte(uint16_t flags, uint32_t crc32, uint32_t dosDateTime) {
  // Example: dosDateTime 0x5A3C1234 with bit 3 set gives 0x12, the high byte of its low 16-bit
  // time word.
  if (flags & 0x0008) return static_cast<uint8_t>(dosDateTime >> 8);
  return static_cast<uint8_t>(crc32 >> 24);
}

}  // namespace tarvex
