// SPDX-License-Identifier: MIT
#include "zip/crypto/pkware_strong.h"

#include <cstring>

#include "base/format.h"
#include "zip/crypto/libcrypto.h"
#include "zip/format/crc32.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"

namespace tarvex {

namespace {

constexpr uint16_t kFormat = 3;
constexpr uint16_t kFlagPassword = 0x0001;
constexpr uint16_t kFlagCertificates = 0x0002;
constexpr size_t kSha1Size = 20;
constexpr size_t kCrcSize = 4;

// Maps a header AlgID to the cipher and to the BitLen values accepted for it. ParseStrongHeader
// takes either bits or altBits, so a 3DES-168 header may say 168 or 192.
struct TAlgorithmId {
  uint16_t id;
  TStrongAlgorithm algorithm;
  uint16_t bits;     // the BitLen the header gives
  uint16_t altBits;  // another BitLen writers use for it (3DES: with parity bits)
  const char* name;
};

constexpr TAlgorithmId kAlgorithms[] = {
    {0x660E, TStrongAlgorithm::Aes128, 128, 128, "AES-128"},
    {0x660F, TStrongAlgorithm::Aes192, 192, 192, "AES-192"},
    {0x6610, TStrongAlgorithm::Aes256, 256, 256, "AES-256"},
    {0x6603, TStrongAlgorithm::TripleDes168, 168, 192, "3DES-168"},
    {0x6609, TStrongAlgorithm::TripleDes112, 112, 128, "3DES-112"},
};

// Linear search that returns nullptr for an id not in kAlgorithms. StrongAlgorithmName and
// StrongFieldRefusal rely on that nullptr to treat the id as unsupported.
const TAlgorithmId* FindAlgorithm(uint16_t id) {
  for (const TAlgorithmId& a : kAlgorithms)
    if (a.id == id) return &a;
  return nullptr;
}

[[noreturn]] void CryptoFailure() {
  throw EFatalUnzipError("The cipher of PKWARE strong encryption could not be set up");
}

// The trailing nullptr is reached only for a value outside the enum.
const EVP_CIPHER* CbcCipher(const TLibCrypto& lib, TStrongAlgorithm algorithm) {
  switch (algorithm) {
    case TStrongAlgorithm::Aes128:
      return lib.EVP_aes_128_cbc();
    case TStrongAlgorithm::Aes192:
      return lib.EVP_aes_192_cbc();
    case TStrongAlgorithm::Aes256:
      return lib.EVP_aes_256_cbc();
    case TStrongAlgorithm::TripleDes168:
      return lib.EVP_des_ede3_cbc();
    case TStrongAlgorithm::TripleDes112:
      return lib.EVP_des_ede_cbc();
  }
  return nullptr;
}

// Rejects both a library failure and a digest length other than 20, so callers may always take
// exactly kSha1Size bytes of out.
void Sha1(const TLibCrypto& lib, const uint8_t* data, size_t size, uint8_t out[kSha1Size]) {
  unsigned int length = 0;
  if (lib.EVP_Digest(data, size, out, &length, lib.EVP_sha1(), nullptr) != 1 || length != kSha1Size)
    CryptoFailure();
}

// Hashes data once, then for each half XORs the digest into the first 20 of 64 bytes filled with
// 0x36 (first half) or 0x5C (second half). It hashes those 64 bytes into the matching 20-byte half
// of joined, and the key is the first keySize of these 40 bytes. For AES-256 that is all 20 bytes
// of the first digest and 12 of the second.
std::vector<uint8_t> DeriveKey(const TLibCrypto& lib, const uint8_t* data, size_t size,
                               size_t keySize) {
  uint8_t digest[kSha1Size];
  Sha1(lib, data, size, digest);
  uint8_t joined[2 * kSha1Size];
  for (int half = 0; half < 2; ++half) {
    uint8_t pad[64];
    std::memset(pad, half == 0 ? 0x36 : 0x5C, sizeof pad);
    for (size_t i = 0; i < kSha1Size; ++i) pad[i] ^= digest[i];
    Sha1(lib, pad, sizeof pad, joined + half * kSha1Size);
    lib.OPENSSL_cleanse(pad, sizeof pad);
  }
  std::vector<uint8_t> key(joined, joined + keySize);
  // Every buffer that held key material is wiped before it goes out of scope.
  lib.OPENSSL_cleanse(joined, sizeof joined);
  lib.OPENSSL_cleanse(digest, sizeof digest);
  return key;
}

// A CBC decryption context without padding of its own.
struct TCbc {
  const TLibCrypto& lib;
  EVP_CIPHER_CTX* ctx;
  // On any setup failure the context is freed here before throwing, because the destructor does
  // not run for an object whose constructor threw.
  TCbc(const TLibCrypto& l, TStrongAlgorithm algorithm, const uint8_t* key, const uint8_t* iv)
      : lib(l), ctx(l.EVP_CIPHER_CTX_new()) {
    // Padding is switched off so that DecryptUpdate returns exactly the bytes given. Padding is
    // stripped separately by StrongPadding.
    if (!ctx || lib.EVP_DecryptInit_ex(ctx, CbcCipher(lib, algorithm), nullptr, key, iv) != 1 ||
        lib.EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
      lib.EVP_CIPHER_CTX_free(ctx);
      CryptoFailure();
    }
  }
  ~TCbc() { lib.EVP_CIPHER_CTX_free(ctx); }
  TCbc(const TCbc&) = delete;
  TCbc& operator=(const TCbc&) = delete;
  // Whole blocks only, so that the library holds nothing back.
  void Run(uint8_t* data, size_t count) {
    int out = 0;
    // Decrypts in place. An output length other than count is treated as a failure.
    if (lib.EVP_DecryptUpdate(ctx, data, &out, data, static_cast<int>(count)) != 1 ||
        out != static_cast<int>(count))
      CryptoFailure();
  }
};

// Takes n bytes of the header at p, or fails when fewer are left.
struct THeaderReader {
  const uint8_t* p;
  const uint8_t* end;
  // U16, U32 and Bytes do not check bounds themselves, so each read must follow a Has call that
  // covers it.
  bool Has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
  uint16_t U16() {
    uint16_t v = GetU16(p);
    p += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t v = GetU32(p);
    p += 4;
    return v;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> v(p, p + n);
    p += n;
    return v;
  }
};

// A damaged result: no header and unsupported left false.
TStrongParse Damaged(const char* what) {
  TStrongParse r;
  r.refusal = std::string("its strong encryption header is damaged (") + what + ")";
  return r;
}

TStrongParse Unsupported(std::string what) {
  TStrongParse r;
  r.refusal = std::move(what);
  r.unsupported = true;
  return r;
}

}  // namespace

// Walks the extra block as records of a 4-byte id and length followed by len bytes, and stops at
// the first record that overruns size. Only a 0x0017 record with at least 8 data bytes counts; it
// skips the first two data bytes and reads algId, bitLength and flags at offsets 2, 4 and 6. A
// shorter 0x0017 record is passed over and the walk continues.
std::optional<TStrongField> FindStrongField(const uint8_t* extra, size_t size) {
  size_t pos = 0;
  while (pos + 4 <= size) {
    const uint16_t id = GetU16(extra + pos);
    const uint16_t len = GetU16(extra + pos + 2);
    if (pos + 4 + len > size) break;
    if (id == kStrongExtraId && len >= 8) {
      const uint8_t* d = extra + pos + 4;
      return TStrongField{GetU16(d + 2), GetU16(d + 4), GetU16(d + 6)};
    }
    pos += 4 + len;
  }
  return std::nullopt;
}

// Names from kAlgorithms come first, then a few other known ids; anything else gets its hex value,
// so 0x1234 gives "algorithm 0x1234".
std::string StrongAlgorithmName(uint16_t algId) {
  if (const TAlgorithmId* a = FindAlgorithm(algId)) return a->name;
  switch (algId) {
    case 0x6601:
      return "DES";
    case 0x6602:
      return "RC2";
    case 0x6702:
      return "RC2";
    case 0x6801:
      return "RC4";
    default:
      return Format("algorithm 0x%04x", unsigned{algId});
  }
}

std::string StrongFieldRefusal(const TStrongField& field) {
  // Only certificates without the password flag are refused; with both flags set, a password is
  // still tried.
  if ((field.flags & kFlagCertificates) && !(field.flags & kFlagPassword))
    return "PKWARE strong encryption with certificate-based keys is not supported";
  if (!FindAlgorithm(field.algId))
    return "PKWARE strong encryption with " + StrongAlgorithmName(field.algId) +
           " is not supported";
  return {};
}

// 3DES works on 8-byte blocks and AES on 16-byte blocks.
size_t StrongBlockSize(TStrongAlgorithm algorithm) {
  return algorithm == TStrongAlgorithm::TripleDes168 || algorithm == TStrongAlgorithm::TripleDes112
             ? 8
             : 16;
}

// 3DES-112 takes two 8-byte keys (16 bytes) and 3DES-168 takes three (24 bytes). The final return
// is reached only for a value outside the enum.
size_t StrongKeySize(TStrongAlgorithm algorithm) {
  switch (algorithm) {
    case TStrongAlgorithm::Aes128:
    case TStrongAlgorithm::TripleDes112:
      return 16;
    case TStrongAlgorithm::Aes192:
    case TStrongAlgorithm::TripleDes168:
      return 24;
    case TStrongAlgorithm::Aes256:
      return 32;
  }
  return 32;
}

// Every size inside the header must agree with the header's own size, and
// the encrypted parts must be whole blocks.
TStrongParse ParseStrongHeader(const uint8_t* data, size_t size) {
  THeaderReader r{data, data + size};
  if (!r.Has(2)) return Damaged("too short");
  const uint16_t ivSize = r.U16();
  if (ivSize == 0) return Unsupported("PKWARE strong encryption without an IV is not supported");
  // An IV longer than kMaxStrongIv is damage. Has(ivSize + 4) covers both the IV and the Size
  // field read next.
  if (ivSize > kMaxStrongIv || !r.Has(ivSize + 4u)) return Damaged("IV size out of range");
  TStrongHeader h;
  h.iv = r.Bytes(ivSize);
  const uint32_t rest = r.U32();
  // Size must equal exactly the bytes left, which ties the header's own length to the caller's
  // size. The 14 bytes cover the fixed fields Format, AlgID, BitLen, Flags, ErdSize and RCount;
  // VSize is checked later.
  if (rest != static_cast<size_t>(r.end - r.p) || !r.Has(14)) return Damaged("size out of range");
  const uint16_t format = r.U16();
  const uint16_t algId = r.U16();
  const uint16_t bits = r.U16();
  const uint16_t flags = r.U16();
  if (format != kFormat) return Damaged("unknown format");
  // Reuses the extra-field check, so the header and the field are refused for the same reasons.
  const std::string refusal = StrongFieldRefusal(TStrongField{algId, bits, flags});
  if (!refusal.empty()) return Unsupported(refusal);
  // Cannot be null here: an empty refusal means the id was found in kAlgorithms.
  const TAlgorithmId& alg = *FindAlgorithm(algId);
  if (bits != alg.bits && bits != alg.altBits) return Damaged("key length does not fit the cipher");
  h.algorithm = alg.algorithm;
  const size_t block = StrongBlockSize(h.algorithm);
  // The IV must be exactly one block: 16 bytes for AES, 8 for 3DES.
  if (ivSize != block) return Damaged("IV size does not fit the cipher");
  const uint16_t erdSize = r.U16();
  // The random data must be nonzero whole blocks. Has also covers the RCount field read right
  // after it.
  if (erdSize == 0 || erdSize % block != 0 || !r.Has(erdSize + 4u))
    return Damaged("random data size out of range");
  h.erd = r.Bytes(erdSize);
  // A nonzero RCount means a recipient list, that is, keys from certificates.
  if (r.U32() != 0)
    return Unsupported("PKWARE strong encryption with certificate-based keys is not supported");
  if (!r.Has(2)) return Damaged("too short");
  const uint16_t vSize = r.U16();
  // VData must fill the rest exactly, in whole blocks, with at least one block. That makes it at
  // least 8 bytes, so subtracting kCrcSize in Start cannot underflow.
  if (vSize < block || vSize % block != 0 || static_cast<size_t>(r.end - r.p) != vSize)
    return Damaged("password check size out of range");
  h.vdata = r.Bytes(vSize);
  // Valid because the checks above required every byte of size to be consumed.
  h.headerSize = size;
  TStrongParse result;
  result.header = std::move(h);
  return result;
}

// Opens its own TLibCrypto for each call.
std::vector<uint8_t> StrongDeriveKey(const uint8_t* data, size_t size, size_t keySize) {
  TLibCrypto lib;
  return DeriveKey(lib, data, size, keySize);
}

// The last byte gives the count, which must be 1 to blockSize, and every padding byte must equal
// it. A 16-byte block ending in four 04 bytes gives 4; a final 00 or 11 gives 0.
size_t StrongPadding(const uint8_t* lastBlock, size_t blockSize) {
  const size_t pad = lastBlock[blockSize - 1];
  if (pad == 0 || pad > blockSize) return 0;
  for (size_t i = blockSize - pad; i < blockSize; ++i)
    if (lastBlock[i] != pad) return 0;
  return pad;
}

// ---- The decryptor -------------------------------------------------------------

struct TStrongDecryptor::TState {
  // Declared first, so it is built first and destroyed last; the cleanse in ~TState and the
  // freeing of chain's context still find the library loaded.
  TLibCrypto lib;
  TStrongAlgorithm algorithm = TStrongAlgorithm::Aes256;
  std::vector<uint8_t> fileKey;
  std::unique_ptr<TCbc> chain;
  ~TState() {
    if (!fileKey.empty()) lib.OPENSSL_cleanse(fileKey.data(), fileKey.size());
  }
};

TStrongDecryptor::TStrongDecryptor() = default;
TStrongDecryptor::~TStrongDecryptor() = default;

bool TStrongDecryptor::Start(const std::string& password, const TStrongHeader& h) {
  // Each Start replaces any earlier state, its keys and chain, and opens a new TLibCrypto.
  state_ = std::make_unique<TState>();
  TState& s = *state_;
  s.algorithm = h.algorithm;
  const size_t keySize = StrongKeySize(h.algorithm);
  const size_t block = StrongBlockSize(h.algorithm);
  std::vector<uint8_t> master =
      DeriveKey(s.lib, reinterpret_cast<const uint8_t*>(password.data()), password.size(), keySize);
  // seed holds the IV followed by the ErdData ciphertext. Only the ErdData part is decrypted in
  // place, which leaves IV || random data, the input for the file key.
  std::vector<uint8_t> seed = h.iv;
  seed.resize(h.iv.size() + h.erd.size());
  std::memcpy(seed.data() + h.iv.size(), h.erd.data(), h.erd.size());
  {
    // Scoped so that the context holding the master key is freed before the master key is wiped.
    TCbc erd(s.lib, h.algorithm, master.data(), h.iv.data());
    erd.Run(seed.data() + h.iv.size(), h.erd.size());
  }
  s.lib.OPENSSL_cleanse(master.data(), master.size());
  // A wrong password leaves no valid padding on the random data as a rule;
  // the check of VData decides all the same.
  const size_t pad = StrongPadding(seed.data() + seed.size() - block, block);
  if (pad == 0) {
    s.lib.OPENSSL_cleanse(seed.data(), seed.size());
    return false;
  }
  // Hashes the seed minus its padding: a 16-byte IV with 32 bytes of ErdData and a pad of 4 hashes
  // 44 bytes.
  s.fileKey = DeriveKey(s.lib, seed.data(), seed.size() - pad, keySize);
  s.lib.OPENSSL_cleanse(seed.data(), seed.size());
  // This single chain starts at the IV, runs over VData and then continues into the entry's data
  // through Decrypt.
  s.chain = std::make_unique<TCbc>(s.lib, h.algorithm, s.fileKey.data(), h.iv.data());
  std::vector<uint8_t> check = h.vdata;
  s.chain->Run(check.data(), check.size());
  // The last four decrypted bytes are compared with the CRC-32 of everything before them.
  const size_t body = check.size() - kCrcSize;
  return Crc32(check.data(), body) == GetU32(check.data() + body);
}

size_t TStrongDecryptor::BlockSize() const {
  // Before Start, the AES block size of 16 is returned.
  return StrongBlockSize(state_ ? state_->algorithm : TStrongAlgorithm::Aes256);
}

void TStrongDecryptor::Decrypt(uint8_t* data, size_t count) {
  // Throws when Start was never called or returned false before it built a chain.
  if (!state_ || !state_->chain) CryptoFailure();
  state_->chain->Run(data, count);
}

void TStrongDecryptor::DecryptDetached(const uint8_t* previous, uint8_t* block) {
  if (!state_ || !state_->chain) CryptoFailure();
  // A separate context with previous as its IV decrypts this one block without moving the running
  // chain, because a CBC plaintext block depends only on its own ciphertext and the one before it.
  TCbc one(state_->lib, state_->algorithm, state_->fileKey.data(), previous);
  one.Run(block, BlockSize());
}

}  // namespace tarvex
