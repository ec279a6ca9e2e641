// SPDX-License-Identifier: MIT
// Traditional PKWARE zip encryption: a stream cipher over three 32-bit keys.
//
// The keys start at 0x12345678, 0x23456789 and 0x34567890 and absorb the
// password one byte at a time. Every plain byte then drives one update:
// key 0 takes a CRC-32 step with the byte, key 1 adds the low byte of key 0,
// is multiplied by 134775813 and incremented, key 2 takes a CRC-32 step with
// the top byte of key 1. The keystream byte comes from the low 16 bits of
// key 2 (ORed with 2). Because the update runs on the plain byte, decryption
// and encryption must see the bytes in file order, one step per byte.
//
// Every encrypted entry starts with a 12-byte header that is encrypted like
// its data: ten random bytes, then bits 16..23 and 24..31 of the entry's
// CRC-32. A reader can only compare the last byte (the check byte), so a wrong
// password passes the check about once in 256 tries; the CRC-32 of the data
// is the real proof.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex {

constexpr size_t kEncryptionHeaderSize = 12;
// The random bytes that open the 12-byte encryption header; the two bytes
// after them check the password.
constexpr size_t kHeaderRandomSize = 10;

// The key state of one encrypted entry; meaningful from InitKeys (or a
// header check or header made) to the end of that entry's data.
class TZipCrypt {
 public:
  // Sets the initial keys and runs them over the password's bytes.
  void InitKeys(const std::string& password);
  void UpdateKeys(uint8_t plain);
  uint8_t KeystreamByte() const;

  uint8_t DecryptByte(uint8_t cipher);
  uint8_t EncryptByte(uint8_t plain);
  // In place, one key step per byte in order.
  void DecryptBuffer(uint8_t* data, size_t count);
  void EncryptBuffer(uint8_t* data, size_t count);

  // Initialises the keys from the password and decrypts a copy of the
  // header; true when its last byte equals checkByte. The keys are then ready
  // for the entry's data either way (a caller that tries another password
  // calls this again).
  bool CheckPassword(const std::string& password, const uint8_t* header, uint8_t checkByte);
  // Initialises the keys from the password and fills header with the
  // encrypted header of an entry whose data has the given CRC-32; the keys
  // are then ready to encrypt the data.
  void MakeHeader(const std::string& password, uint32_t crc32, uint8_t* header);
  // The same with the 10 random bytes given (kHeaderRandomSize of them).
  void MakeHeader(const std::string& password, uint32_t crc32, const uint8_t* random,
                  uint8_t* header);

  uint32_t Key0() const { return key0_; }
  uint32_t Key1() const { return key1_; }
  uint32_t Key2() const { return key2_; }

 private:
  uint32_t key0_ = 0x12345678u;
  uint32_t key1_ = 0x23456789u;
  uint32_t key2_ = 0x34567890u;
};

// The byte the last header byte must decrypt to: with flag bit 3 (sizes and
// CRC-32 after the data) the high byte of the DOS time word, because such a
// writer does not know the CRC-32 yet; otherwise the CRC-32's high byte.
uint8_t PasswordCheckByte(uint16_t flags, uint32_t crc32, uint32_t dosDateTime);

}  // namespace tarvex
