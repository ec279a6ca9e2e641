// SPDX-License-Identifier: MIT
#include "tests/support/strong_zip.h"

#include <stdexcept>

#include "tests/support/stored_zip.h"
#include "zip/crypto/libcrypto.h"
#include "zip/format/crc32.h"

namespace tarvex::testing {

namespace {

// Unknown ids, the default 0x6610 among them, fall to AES-256.
const EVP_CIPHER* Cipher(const TLibCrypto& lib, uint16_t algId) {
  switch (algId) {
    case 0x660E:
      return lib.EVP_aes_128_cbc();
    case 0x660F:
      return lib.EVP_aes_192_cbc();
    case 0x6603:
      return lib.EVP_des_ede3_cbc();
    case 0x6609:
      return lib.EVP_des_ede_cbc();
    default:
      return lib.EVP_aes_256_cbc();
  }
}

// The two 3DES ids have 8-byte blocks; every other id is treated as AES with 16.
size_t BlockOf(uint16_t algId) {
  return algId == 0x6603 || algId == 0x6609 ? 8 : 16;
}

// Key bytes per id, matching Cipher: two-key 3DES and AES-128 take 16, three-key 3DES and AES-192
// take 24, the rest 32.
size_t KeyOf(uint16_t algId) {
  switch (algId) {
    case 0x660E:
    case 0x6609:
      return 16;
    case 0x660F:
    case 0x6603:
      return 24;
    default:
      return 32;
  }
}

std::string Padded(std::string data, size_t block) {
  // Always adds 1 to block bytes, each holding the count: 20 bytes with block 16 gain twelve bytes
  // of 12, while 32 bytes gain a whole block of 16s.
  const size_t pad = block - data.size() % block;
  data.append(pad, static_cast<char>(pad));
  return data;
}

std::string CbcEncrypt(uint16_t algId, const std::vector<uint8_t>& key, const std::string& iv,
                       const std::string& plain) {
  TLibCrypto lib;
  EVP_CIPHER_CTX* ctx = lib.EVP_CIPHER_CTX_new();
  std::string out(plain.size(), '\0');
  int n = 0;
  // Padding is off because every input arrives already padded to whole blocks, so one update
  // yields exactly plain.size() bytes and no final call is needed.
  const bool ok = lib.EVP_EncryptInit_ex(ctx, Cipher(lib, algId), nullptr, key.data(),
                                         reinterpret_cast<const uint8_t*>(iv.data())) == 1 &&
                  lib.EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                  lib.EVP_EncryptUpdate(ctx, reinterpret_cast<uint8_t*>(out.data()), &n,
                                        reinterpret_cast<const uint8_t*>(plain.data()),
                                        static_cast<int>(plain.size())) == 1 &&
                  n == static_cast<int>(plain.size());
  lib.EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw std::runtime_error("test encryption failed");
  return out;
}

std::vector<uint8_t> Derive(const std::string& data, size_t keySize) {
  return StrongDeriveKey(reinterpret_cast<const uint8_t*>(data.data()), data.size(), keySize);
}

}  // namespace

void StrongEntryParts(const TStrongEntrySpec& entry, std::string& header, std::string& encrypted) {
  const size_t block = BlockOf(entry.algId);
  const size_t keySize = KeyOf(entry.algId);
  std::string iv, random, check;
  // Fixed IV, random and check bytes give the same archive on every run; the IV is 0xA0, 0xA1 and
  // so on, one block long.
  for (size_t i = 0; i < block; ++i) iv += static_cast<char>(0xA0 + i);
  // PKWARE draws whole blocks of random data, so a block of padding follows.
  for (size_t i = 0; i < 4 * block; ++i) random += static_cast<char>(i * 7 + 1);
  // check is 4 blocks less 4 bytes, so with its CRC it fills exactly 4 blocks (AES: 60 + 4 = 64)
  // and the data starts on a block boundary.
  for (size_t i = 0; i + 4 < 4 * block; ++i) check += static_cast<char>(i * 13 + 5);
  // erd holds the random data encrypted under the password's key; the file key below comes from iv
  // + random, so a reader needs the password to rebuild it.
  const std::string erd =
      CbcEncrypt(entry.algId, Derive(entry.password, keySize), iv, Padded(random, block));
  const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size());
  Put32(check, crc);
  const std::string chain =
      CbcEncrypt(entry.algId, Derive(iv + random, keySize), iv, check + Padded(entry.data, block));
  const std::string vdata = chain.substr(0, check.size());
  encrypted = chain.substr(check.size());
  std::string rest;
  // The decryption header after the IV: algorithm, bit length, erd with its size, four zero bytes,
  // then vdata with its size.
  Put16(rest, 3);
  Put16(rest, entry.algId);
  Put16(rest, entry.bitLength);
  Put16(rest, 1);
  Put16(rest, static_cast<uint32_t>(erd.size()));
  rest += erd;
  Put32(rest, 0);
  Put16(rest, static_cast<uint32_t>(vdata.size()));
  rest += vdata;
  header.clear();
  // header is cleared so that a reused string holds only this entry's IV size, IV, length of rest
  // and rest.
  Put16(header, static_cast<uint32_t>(iv.size()));
  header += iv;
  Put32(header, static_cast<uint32_t>(rest.size()));
  header += rest;
  // damage runs last, so it sees the final bytes and can change any field, lengths included.
  if (entry.damage) entry.damage(header, encrypted);
}

std::string StrongZip(const std::vector<TStrongEntrySpec>& entries) {
  std::string out, central;
  for (const TStrongEntrySpec& e : entries) {
    std::string header, encrypted;
    StrongEntryParts(e, header, encrypted);
    const std::string stored = header + encrypted;
    // The CRC is of the plain data, while the sizes below are the stored bytes (header plus
    // encrypted) and the plain length.
    const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(e.data.data()), e.data.size());
    std::string common;
    Put16(common, 51);      // version 5.1: strong encryption with AES
    Put16(common, 0x0041);  // encrypted, strongly
    Put16(common, 0);       // stored
    // Equals DosDateTime(2020, 1, 1, 0, 0, 0).
    Put32(common, 0x50210000);
    Put32(common, crc);
    Put32(common, static_cast<uint32_t>(stored.size()));
    Put32(common, static_cast<uint32_t>(e.data.size()));
    Put16(common, static_cast<uint32_t>(e.name.size()));
    std::string field;
    Put16(field, 0x0017);
    // The 0x0017 field's data is 12 bytes: four 16-bit values and a 32-bit zero.
    Put16(field, 12);
    Put16(field, 2);
    Put16(field, e.algId);
    Put16(field, e.bitLength);
    Put16(field, e.fieldFlags);
    Put32(field, 0);
    const auto offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    out += common;
    // The local header has no extra field; only the central record carries the 0x0017 field.
    Put16(out, 0);
    out += e.name + stored;
    Put32(central, 0x02014b50);
    Put16(central, 0x0A33);  // made on NTFS by version 5.1
    central += common;
    Put16(central, static_cast<uint32_t>(field.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    // External attributes: the DOS archive bit.
    Put32(central, 0x20);
    Put32(central, offset);
    central += e.name + field;
  }
  const auto centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

}  // namespace tarvex::testing
