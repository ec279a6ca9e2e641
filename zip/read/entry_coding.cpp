// SPDX-License-Identifier: MIT
// How an entry's data is coded, for listings: the method that decodes it and
// the encryption around it. For a WinZip AES entry both come from its 0x9901
// field, which is read from the local header; PKWARE strong encryption
// names its algorithm in the directory's 0x0017 field.
#include "base/format.h"
#include "zip/crypto/pkware_strong.h"
#include "zip/crypto/winzip_aes.h"
#include "zip/read/integrity.h"
#include "zip/vodizora.h"

namespace tarvex {

TEntryCoding TVODIzOra::EntryCoding(int i) {
  const TZipHeaderInfo& e = Entry(i);
  TEntryCoding coding{e.CompressionMethod, "none"};
  if (!e.IsEncrypted()) return coding;
  if (e.Flags & kFlagStrongEncryption) {
    const std::string_view extra = e.CentralExtra();
    const auto field =
        FindStrongField(reinterpret_cast<const uint8_t*>(extra.data()), extra.size());
    coding.encryption = field ? "PKWARE " + StrongAlgorithmName(field->algId) : "PKWARE strong";
    return coding;
  }
  if (e.CompressionMethod != kAesMethod) {
    coding.encryption = "ZipCrypto";
    return coding;
  }
  coding.encryption = "AES";
  if (endRecord_.ThisDisk != 0 && e.DiskNumberStart != static_cast<uint32_t>(currentDisk_))
    return coding;
  std::string extra, problem;
  OpenArchiveFile();
  struct Release {
    TVODIzOra* self;
    ~Release() { self->ReleaseArchiveFile(); }
  } release{this};
  if (!archiveStream_ || VerifyLocalHeader(*archiveStream_, e, false, extra, problem) < 0)
    return coding;
  if (auto aes = FindAesField(reinterpret_cast<const uint8_t*>(extra.data()), extra.size())) {
    coding.method = aes->method;
    coding.encryption = Format("AES-%d (AE-%u)", 64 + 64 * aes->strength, unsigned{aes->version});
  }
  return coding;
}

}  // namespace tarvex
