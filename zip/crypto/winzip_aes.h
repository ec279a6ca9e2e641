// SPDX-License-Identifier: MIT
// WinZip AES encryption (AE-1 and AE-2): the 0x9901 extra field that marks
// an entry, and the cipher of its data. Everything cryptographic is done by
// libcrypto: PBKDF2-HMAC-SHA1 (1,000 iterations) derives the AES key, the
// HMAC-SHA1 key and the 2-byte password verifier from the password and the
// salt; the data is AES in counter mode whose counter is a little-endian
// number over the whole 16-byte block starting at 1 (which is why the counter
// blocks are built here and encrypted with AES-ECB, rather than using the
// library's big-endian CTR mode); the first 10 bytes of the HMAC-SHA1 of the
// encrypted data follow the data.
//
// An entry's stored data: salt (8, 12 or 16 bytes), verifier (2 bytes), the
// encrypted data, authentication code (10 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarvex {

constexpr uint16_t kAesExtraId = 0x9901;
constexpr uint16_t kAesMethod = 99;
constexpr size_t kAesVerifierSize = 2;
constexpr size_t kAesCodeSize = 10;

struct TAesField {
  uint16_t version = 2;  // 1: AE-1 (CRC-32 stored), 2: AE-2 (CRC-32 is 0)
  uint8_t strength = 3;  // 1: AES-128, 2: AES-192, 3: AES-256
  uint16_t method = 0;   // the compression method of the data
};

// Finds and checks the 0x9901 field in a block of extra fields.
std::optional<TAesField> FindAesField(const uint8_t* extra, size_t size);
// The 11 bytes of the field (id, size, contents).
std::string EncodeAesField(const TAesField& field);

size_t AesSaltSize(uint8_t strength);  // 8, 12 or 16; 0 for an invalid strength
// Bytes an entry's data grows by: salt, verifier and code.
size_t AesOverhead(uint8_t strength);

// Fills bytes with libcrypto's cryptographically strong random numbers.
void SecureRandomBytes(uint8_t* bytes, size_t count);

class TWinZipAes {
 public:
  TWinZipAes();
  ~TWinZipAes();
  TWinZipAes(const TWinZipAes&) = delete;
  TWinZipAes& operator=(const TWinZipAes&) = delete;

  // Derives the keys; false when the verifier does not match the password.
  bool StartDecrypt(const std::string& password, uint8_t strength, const uint8_t* salt,
                    const uint8_t verifier[kAesVerifierSize]);
  // Chooses a fresh random salt and derives the keys; salt receives
  // AesSaltSize(strength) bytes and verifier 2.
  void StartEncrypt(const std::string& password, uint8_t strength, uint8_t* salt,
                    uint8_t verifier[kAesVerifierSize]);
  // The same with a salt the caller drew (the writer draws every entry's
  // random bytes up front, in archive order).
  void StartEncryptWithSalt(const std::string& password, uint8_t strength, const uint8_t* salt,
                            uint8_t verifier[kAesVerifierSize]);

  // Authenticates the encrypted bytes, then decrypts them in place.
  void Decrypt(uint8_t* data, size_t count);
  // Encrypts in place, then authenticates the result.
  void Encrypt(uint8_t* data, size_t count);
  // The authentication code of everything passed so far (ends the entry).
  void FinalCode(uint8_t code[kAesCodeSize]);
  bool CodeMatches(const uint8_t code[kAesCodeSize]);

 private:
  struct TState;
  void DeriveKeys(const std::string& password, uint8_t strength, const uint8_t* salt,
                  uint8_t verifier[kAesVerifierSize]);
  void ApplyKeystream(uint8_t* data, size_t count);
  TState& Started();  // throws when no keys were derived yet
  std::unique_ptr<TState> state_;
};

}  // namespace tarvex
