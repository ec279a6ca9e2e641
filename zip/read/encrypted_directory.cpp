// SPDX-License-Identifier: MIT
// PKWARE strong encryption can encrypt the central directory itself. Such an
// archive announces it in a Zip64 end record of version 6.2 or later, which
// carries the directory's compression and encryption parameters. Without
// the cipher nothing in the directory can be read, so the archive is refused
// with a message that says so rather than as a damaged or Zip64 archive.
#include "base/stream.h"
#include "fsutil/pathutil.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/vodizora.h"

namespace tarvex {

namespace {

constexpr uint8_t kEncryptedDirectoryVersion = 62;

}  // namespace

void TVODIzOra::RefuseEncryptedDirectory(TStream& stream) {
  if (endRecord_.RecordOffset < 20) return;
  uint8_t locator[20];
  stream.Seek(endRecord_.RecordOffset - 20, soBeginning);
  if (stream.Read(locator, 20) != 20 || GetU32(locator) != kZip64EndLocatorSig) return;
  const uint64_t at = GetU64(locator + 8);
  if (at > static_cast<uint64_t>(endRecord_.RecordOffset)) return;
  uint8_t record[kZip64EndCentralSize];
  stream.Seek(static_cast<int64_t>(at), soBeginning);
  if (stream.Read(record, kZip64EndCentralSize) != kZip64EndCentralSize ||
      GetU32(record) != kZip64EndCentralSig)
    return;
  RefuseEncryptedDirectoryVersion(GetU16(record + 14));
}

void TVODIzOra::RefuseEncryptedDirectoryVersion(uint16_t versionNeeded) {
  if ((versionNeeded & 0xFF) < kEncryptedDirectoryVersion) return;
  std::string name = ExtractFileName(zipName_);
  CloseArchive();
  throw EBadZipFile(
      "The central directory is encrypted (PKWARE strong encryption), which is "
      "not supported: " +
      name);
}

}  // namespace tarvex
