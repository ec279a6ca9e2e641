// SPDX-License-Identifier: MIT
// PKWARE strong encryption of an entry's data, with a password. The entry
// carries the 0x0017 extra field (algorithm, key length, flags) and, in
// front of its data, a decryption header:
//
//   IVSize (2) IV  Size (4)  Format (2, = 3)  AlgID (2)  BitLen (2)
//   Flags (2)  ErdSize (2)  ErdData  RCount (4)  VSize (2)  VData
//
// Size counts everything from Format to the end of VData. The keys come
// from SHA-1 as Microsoft's CryptDeriveKey makes a key of a hash: the hash
// is XORed into 64 bytes of 0x36 and into 64 bytes of 0x5C, each hashed
// again, the two digests joined and cut to the key length.
//
//   master key   = derive(SHA-1(password))
//   random data  = CBC-decrypt(master key, IV, ErdData), its padding off
//   file key     = derive(SHA-1(IV || random data))
//
// With the file key one CBC chain starting at the IV runs over VData and
// then the entry's data. VData decrypts to bytes whose last four are the
// CRC-32 of the others: a wrong password fails that check. The data ends
// in PKCS#7 padding (1 to one block of bytes, each holding the count).
//
// SHA-1, AES, 3DES and CBC are libcrypto's; only the layout and the key
// derivation are done here. Keys from certificates (a recipient list) are
// not supported, and neither are the RC2 and RC4 algorithm ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvex {

constexpr uint16_t kStrongExtraId = 0x0017;

enum class TStrongAlgorithm : uint8_t { Aes128, Aes192, Aes256, TripleDes168, TripleDes112 };

// The 0x0017 extra field: what the directory says the entry is encrypted
// with.
struct TStrongField {
  uint16_t algId = 0;
  uint16_t bitLength = 0;
  uint16_t flags = 0;
};
std::optional<TStrongField> FindStrongField(const uint8_t* extra, size_t size);

// A name for an algorithm id ("AES-256", "3DES-168", "RC4", "0x1234").
std::string StrongAlgorithmName(uint16_t algId);
// Why an entry whose field says this cannot be decrypted with a password,
// or empty when it can be tried.
std::string StrongFieldRefusal(const TStrongField& field);

// The decryption header of one entry, checked for consistency.
struct TStrongHeader {
  TStrongAlgorithm algorithm = TStrongAlgorithm::Aes256;
  std::vector<uint8_t> iv;
  std::vector<uint8_t> erd;
  std::vector<uint8_t> vdata;
  size_t headerSize = 0;  // bytes in front of the encrypted data
};

// The largest header the 16-bit sizes inside it allow (IV, ErdData and
// VData of 65,535 bytes each): a Size field beyond it is damage.
constexpr uint64_t kMaxStrongHeaderSize = 10 + 65535 + 4 + 2 + 65535;
constexpr size_t kMaxStrongIv = 16;

// Outcome of reading a header: header set, or a reason in refusal with
// unsupported telling a deliberate refusal from damage.
struct TStrongParse {
  std::optional<TStrongHeader> header;
  std::string refusal;
  bool unsupported = false;
};
// Parses a header of exactly size bytes (2 + IVSize + 4 + Size), taken
// from the start of an entry's data.
TStrongParse ParseStrongHeader(const uint8_t* data, size_t size);

size_t StrongBlockSize(TStrongAlgorithm algorithm);
size_t StrongKeySize(TStrongAlgorithm algorithm);

class TStrongDecryptor {
 public:
  TStrongDecryptor();
  ~TStrongDecryptor();
  TStrongDecryptor(const TStrongDecryptor&) = delete;
  TStrongDecryptor& operator=(const TStrongDecryptor&) = delete;

  // Derives the keys and checks the password against VData; false when it
  // is wrong. On success the chain stands right after VData.
  bool Start(const std::string& password, const TStrongHeader& header);
  size_t BlockSize() const;
  // Decrypts whole blocks in place, going on with the chain.
  void Decrypt(uint8_t* data, size_t count);
  // Decrypts one block on its own, chained to previous (the ciphertext
  // block in front of it): for a look at the padding at the end.
  void DecryptDetached(const uint8_t* previous, uint8_t* block);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// The number of padding bytes a last decrypted block ends in, or 0 when it
// ends in no valid padding.
size_t StrongPadding(const uint8_t* lastBlock, size_t blockSize);

// The key derive() makes of SHA-1(data), keySize bytes (at most 40).
std::vector<uint8_t> StrongDeriveKey(const uint8_t* data, size_t size, size_t keySize);

}  // namespace tarvex
