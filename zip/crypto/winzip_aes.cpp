// SPDX-License-Identifier: MIT
#include "zip/crypto/winzip_aes.h"

#include <openssl/core_names.h>

#include <cstring>

#include "zip/crypto/libcrypto.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"

namespace tarvex {

namespace {

constexpr int kPbkdf2Iterations = 1000;
constexpr size_t kBlock = 16;

[[noreturn]] void CryptoFailure() {
  throw EFatalUnzipError("The AES cipher could not be set up");
}

// Strengths 1 and 2 give AES-128 and AES-192; any other value, including 3, gives AES-256.
const EVP_CIPHER* EcbCipher(const TLibCrypto& lib, uint8_t strength) {
  switch (strength) {
    case 1:
      return lib.EVP_aes_128_ecb();
    case 2:
      return lib.EVP_aes_192_ecb();
    default:
      return lib.EVP_aes_256_ecb();
  }
}

}  // namespace

// Uses the same record walk as the strong-encryption field. The 0x9901 record holds the version at
// offset 0, the letters A and E at 2 and 3, the strength at 4 and the method at 5. A bad vendor
// mark or strength returns nullopt at once instead of looking further.
std::optional<TAesField> FindAesField(const uint8_t* extra, size_t size) {
  size_t pos = 0;
  while (pos + 4 <= size) {
    uint16_t id = GetU16(extra + pos);
    uint16_t len = GetU16(extra + pos + 2);
    if (pos + 4 + len > size) break;
    if (id == kAesExtraId && len >= 7) {
      const uint8_t* d = extra + pos + 4;
      TAesField f;
      f.version = GetU16(d);
      f.strength = d[4];
      f.method = GetU16(d + 5);
      if (d[2] != 'A' || d[3] != 'E' || AesSaltSize(f.strength) == 0) return std::nullopt;
      return f;
    }
    pos += 4 + len;
  }
  return std::nullopt;
}

// A 4-byte header with length 7 and seven data bytes, 11 in all, in the layout FindAesField reads.
std::string EncodeAesField(const TAesField& field) {
  uint8_t b[11];
  PutU16(b, kAesExtraId);
  PutU16(b + 2, 7);
  PutU16(b + 4, field.version);
  b[6] = 'A';
  b[7] = 'E';
  b[8] = field.strength;
  PutU16(b + 9, field.method);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

size_t AesSaltSize(uint8_t strength) {
  // Strength 1 gives 8, 2 gives 12 and 3 gives 16; any other strength gives 0, which FindAesField
  // rejects.
  return strength >= 1 && strength <= 3 ? 4u + 4u * strength : 0;
}

// For AES-256 this is 16 + 2 + 10 = 28 bytes.
size_t AesOverhead(uint8_t strength) {
  return AesSaltSize(strength) + kAesVerifierSize + kAesCodeSize;
}

struct TWinZipAes::TState {
  TLibCrypto lib;  // first in, last out: the contexts below are freed through it
  EVP_CIPHER_CTX* cipher = nullptr;
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* macCtx = nullptr;
  // The counter starts at zero and is incremented before each use, so the first keystream block
  // encrypts counter 1. Setting used to kBlock forces a new block at the first byte.
  uint8_t counter[kBlock] = {};
  uint8_t keystream[kBlock] = {};
  size_t used = kBlock;  // keystream bytes already applied
  ~TState() {
    lib.EVP_CIPHER_CTX_free(cipher);
    lib.EVP_MAC_CTX_free(macCtx);
    lib.EVP_MAC_free(mac);
  }
};

// The state (and with it libcrypto) comes with the keys: a cipher is always
// started before it is used.
TWinZipAes::TWinZipAes() = default;

TWinZipAes::TState& TWinZipAes::Started() {
  if (!state_) CryptoFailure();
  return *state_;
}
TWinZipAes::~TWinZipAes() = default;

void TWinZipAes::DeriveKeys(const std::string& password, uint8_t strength, const uint8_t* salt,
                            uint8_t verifier[kAesVerifierSize]) {
  // Key sizes are 16, 24 or 32 bytes. PBKDF2 yields the AES key, the HMAC key and the verifier in
  // that order; strength 3 needs 32 + 32 + 2 = 66 bytes, the size of derived.
  const size_t keySize = 8 + 8 * static_cast<size_t>(strength);
  uint8_t derived[2 * 32 + kAesVerifierSize];
  const size_t total = 2 * keySize + kAesVerifierSize;
  // Built apart and moved into state_ only after every step has succeeded, so a throw leaves any
  // earlier state in place.
  auto fresh = std::make_unique<TState>();
  const TLibCrypto& lib = fresh->lib;
  if (lib.PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                            static_cast<int>(AesSaltSize(strength)), kPbkdf2Iterations,
                            lib.EVP_sha1(), static_cast<int>(total), derived) != 1)
    CryptoFailure();
  fresh->cipher = lib.EVP_CIPHER_CTX_new();
  if (!fresh->cipher || lib.EVP_EncryptInit_ex(fresh->cipher, EcbCipher(lib, strength), nullptr,
                                               derived, nullptr) != 1)
    CryptoFailure();
  // With padding off, each 16-byte counter block encrypts to exactly 16 keystream bytes.
  lib.EVP_CIPHER_CTX_set_padding(fresh->cipher, 0);
  fresh->mac = lib.EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  fresh->macCtx = fresh->mac ? lib.EVP_MAC_CTX_new(fresh->mac) : nullptr;
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {lib.OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         lib.OSSL_PARAM_construct_end()};
  // The HMAC key is the middle keySize bytes of the derived output.
  if (!fresh->macCtx || lib.EVP_MAC_init(fresh->macCtx, derived + keySize, keySize, params) != 1)
    CryptoFailure();
  std::memcpy(verifier, derived + 2 * keySize, kAesVerifierSize);
  lib.OPENSSL_cleanse(derived, sizeof derived);
  state_ = std::move(fresh);
}

bool TWinZipAes::StartDecrypt(const std::string& password, uint8_t strength, const uint8_t* salt,
                              const uint8_t verifier[kAesVerifierSize]) {
  uint8_t expected[kAesVerifierSize];
  DeriveKeys(password, strength, salt, expected);
  // Only a 2-byte check, so a wrong password can still match; CodeMatches at the end of the entry
  // is the stronger check.
  return std::memcmp(expected, verifier, kAesVerifierSize) == 0;
}

void TWinZipAes::StartEncrypt(const std::string& password, uint8_t strength, uint8_t* salt,
                              uint8_t verifier[kAesVerifierSize]) {
  // The salt must be filled first because every derived key depends on it.
  SecureRandomBytes(salt, AesSaltSize(strength));
  DeriveKeys(password, strength, salt, verifier);
}

void TWinZipAes::StartEncryptWithSalt(const std::string& password, uint8_t strength,
                                      const uint8_t* salt, uint8_t verifier[kAesVerifierSize]) {
  DeriveKeys(password, strength, salt, verifier);
}

void SecureRandomBytes(uint8_t* bytes, size_t count) {
  // A zero count returns without opening libcrypto.
  if (count == 0) return;
  const TLibCrypto lib;
  if (lib.RAND_bytes(bytes, static_cast<int>(count)) != 1) CryptoFailure();
}

// The counter is a 128-bit little-endian number, starting at 1 for the first
// block of the entry.
void TWinZipAes::ApplyKeystream(uint8_t* data, size_t count) {
  TState& s = Started();
  for (size_t i = 0; i < count; ++i) {
    if (s.used == kBlock) {
      // Increments with carry from byte 0 upward and stops at the first byte that does not wrap.
      // Bytes 0xFF, 0x00 become 0x00, 0x01.
      for (size_t k = 0; k < kBlock && ++s.counter[k] == 0; ++k) {
      }
      int outLen = 0;
      if (s.lib.EVP_EncryptUpdate(s.cipher, s.keystream, &outLen, s.counter, kBlock) != 1)
        CryptoFailure();
      s.used = 0;
    }
    // used persists across calls, so data split at any byte boundary gets the same keystream as a
    // single call.
    data[i] ^= s.keystream[s.used++];
  }
}

void TWinZipAes::Decrypt(uint8_t* data, size_t count) {
  TState& s = Started();
  // The MAC covers the ciphertext, so it must see the bytes before they are decrypted in place.
  if (s.lib.EVP_MAC_update(s.macCtx, data, count) != 1) CryptoFailure();
  ApplyKeystream(data, count);
}

void TWinZipAes::Encrypt(uint8_t* data, size_t count) {
  ApplyKeystream(data, count);
  TState& s = Started();
  if (s.lib.EVP_MAC_update(s.macCtx, data, count) != 1) CryptoFailure();
}

void TWinZipAes::FinalCode(uint8_t code[kAesCodeSize]) {
  // HMAC-SHA1 gives 20 bytes; only the first kAesCodeSize are kept.
  uint8_t full[EVP_MAX_MD_SIZE];
  size_t len = 0;
  TState& s = Started();
  if (s.lib.EVP_MAC_final(s.macCtx, full, &len, sizeof full) != 1 || len < kAesCodeSize)
    CryptoFailure();
  std::memcpy(code, full, kAesCodeSize);
}

bool TWinZipAes::CodeMatches(const uint8_t code[kAesCodeSize]) {
  uint8_t expected[kAesCodeSize];
  FinalCode(expected);
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return state_->lib.CRYPTO_memcmp(expected, code, kAesCodeSize) == 0;
}

}  // namespace tarvex
