// Adding one file or directory entry: local header with provisional values,
// the data (stored or deflated, encrypted while a password is set), then the
// local header again with the final sizes and CRC-32. Also the two stages
// every byte passes: ReadInput (progress and CRC-32) and WriteOutput
// (encryption, the short-write check and the cancel check).
#include <sys/stat.h>

#include <algorithm>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "platform/filetimes.h"
#include "zip/format/crc32.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/write/zorazi_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

bool IsRegularFile(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Version made by: format version 2.0 on host 3 (Unix). Peers take names
// from host 3 as they are (from host 0 Info-ZIP unzip converts them out of
// the OEM code page even when flag bit 11 says UTF-8) and restore the
// permission bits kept in the high 16 bits of the external attributes.
constexpr uint16_t kMadeByUnix = (3 << 8) | 20;

uint32_t UnixModeBits(const std::string& name, uint32_t fallback) {
  struct stat st;
  return (::stat(name.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_mode) & 0xFFFF : fallback)
         << 16;
}

// Whether the data of a file of this size may need 32 bits or more in the
// local header: stored data grows by the 12-byte encryption header, deflate
// by a few bytes per block on data it cannot shrink. Such a file gets its
// sizes in a Zip64 field, since the header goes out before the data.
bool MayPassClassicSizes(uint64_t size) {
  const uint64_t worstGrowth = size / 4096 + 65536;
  return size + worstGrowth >= kZip64Marker32;
}

[[noreturn]] void FileChanged(const std::string& name) {
  throw EFatalUnzipError("File changed while it was being zipped: " + name);
}

}  // namespace

bool TZORAzi::ZipOneFile(TRunState& run, const std::string& name, TZipHeaderInfo& entry) {
  run.inputCount = 0;
  bool directory = !name.empty() && name.back() == '/';
  if (directory) return AddDirectoryEntry(run, name, entry);
  struct stat st;
  if (StoreSymLinks && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return AddLinkEntry(run, name, entry);
  return AddFileEntry(run, name, entry);
}

bool TZORAzi::AddDirectoryEntry(TRunState& run, const std::string& name, TZipHeaderInfo& entry) {
  int32_t age = platform::FileAge(ExcludeTrailingSlash(name));
  entry.StampTime(
      ClampDosDateTime(age == -1 ? DateTimeToDosDateTime(Now()) : static_cast<uint32_t>(age)),
      platform::FileModTime(ExcludeTrailingSlash(name)));
  entry.CRC32 = 0;
  entry.CompressedSize = entry.UncompressedSize = 0;
  entry.CompressionMethod = 0;
  entry.ExternalAttributes =
      platform::faArchive | UnixModeBits(ExcludeTrailingSlash(name), S_IFDIR | 0755);
  entry.Flags = 0;
  if (!NameEntry(run, name, entry, 0)) return false;
  entry.InternalAttributes = 0;
  entry.WriteLocal(*run.out);
  if (OnEndZip) OnEndZip(*this, name, 0, 0, run.out->Position());
  return true;
}

bool TZORAzi::AddFileEntry(TRunState& run, const std::string& name, TZipHeaderInfo& entry) {
  if (!platform::FileExists(name)) return false;  // gone since it was gathered
  entry.ExternalAttributes = static_cast<uint32_t>(std::max(platform::FileGetAttr(name), 0)) & 0xFF;
  entry.ExternalAttributes |= UnixModeBits(name, S_IFREG | 0644);
  for (;;) {
    try {
      if (!IsRegularFile(name)) throw EFOpenError("Not a regular file: " + name);
      run.source.stream = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyNone);
      break;
    } catch (const EFOpenError&) {
      bool retry = false;
      if (OnSkippingFile) OnSkippingFile(*this, skOpenFailed, name, -1, retry);
      if (!retry) return false;
    }
  }
  run.source.name = name;
  run.source.size = run.source.stream->Size();
  const int fd = run.source.stream->Handle();
  entry.StampTime(ClampDosDateTime(static_cast<uint32_t>(platform::FileAgeOfHandle(fd))),
                  platform::HandleModTime(fd));
  entry.UncompressedSize = static_cast<uint64_t>(run.source.size);
  entry.Zip64Local = MayPassClassicSizes(entry.UncompressedSize);
  if (!NameEntry(run, name, entry, run.source.size)) {
    run.source.stream.reset();
    return false;
  }
  WriteFileData(run, entry);
  run.source.stream.reset();
  // The archive bit has no Linux counterpart, so ResetArchiveBitOnZip has
  // nothing to clear.
  if (OnEndZip)
    OnEndZip(*this, name, entry.UncompressedSize, entry.CompressedSize, run.out->Position());
  return true;
}

// Names the entry and asks about it; false (with the file's bytes taken off
// the total) when it is a duplicate or the handler skips it.
bool TZORAzi::NameEntry(TRunState& run, std::string name, TZipHeaderInfo& entry, int64_t size) {
  if (Store83Names) name = ShortPathName(name);
  OemRoundTrip(name);
  bool directory = name.back() == '/';
  entry.SetFileName(directory ? std::string() : ExtractFileName(name));
  entry.SetDirectoryName(StoredDirectory(name));
  entry.InternalAttributes = 2;
  entry.VersionMadeBy = kMadeByUnix;
  entry.DiskNumberStart = static_cast<uint16_t>(currentDisk_);
  if (entry.FullName().empty()) {
    run.totalBytes -= size;  // a directory entry without a stored path names nothing
    return false;
  }
  if (run.byName->IndexOf(&entry) >= 0) {
    bool retry = false;
    if (OnSkippingFile) OnSkippingFile(*this, skFileExists, name, -1, retry);
    run.totalBytes -= size;
    return false;
  }
  bool skip = false;
  if (OnStartZip) OnStartZip(*this, name, entry, skip);
  if (skip) run.totalBytes -= size;
  return !skip;
}

void TZORAzi::WriteFileData(TRunState& run, TZipHeaderInfo& entry) {
  entry.CRC32 = 0xFFFFFFFF;
  entry.CompressedSize = 0;
  entry.CompressionMethod = 8;
  if (UsesAes()) AddAesField(entry);
  entry.WriteLocal(*run.out);
  const int64_t dataStart = run.out->Position();
  const bool store = packLevel_ == 0 || Method == TWriteMethod::Store ||
                     ListMatches(noCompressList_, ExtractFileName(run.source.name));
  WriteEntryBody(run, entry, store);
  // A file that did not get smaller is stored, as Info-ZIP does.
  if (entry.CompressionMethod != 0 && run.source.size > 0 &&
      run.out->Position() - run.payloadStart >= run.source.size) {
    RewindEntry(run, dataStart);
    WriteEntryBody(run, entry, true);
  }
  const uint32_t crc = ~run.crc;
  if (run.inputCount != entry.UncompressedSize || (run.encrypting && crc != entry.CRC32))
    FileChanged(run.source.name);
  entry.CRC32 = crc;
  if (run.encrypting) {
    entry.Flags |= kFlagEncrypted;
    run.encrypting = false;
  }
  if (run.aes) FinishAesEntry(run, entry);
  const int64_t dataEnd = run.out->Position();
  entry.CompressedSize = static_cast<uint64_t>(dataEnd - dataStart);
  // The local header is rewritten in place: it cannot grow a Zip64 field now.
  if (entry.NeedsZip64Local() && !entry.Zip64Local)
    throw EZipLimitExceeded("File grew past 4 GiB while it was zipped: " + run.source.name);
  PatchLocalHeader(run, entry);
}

// The header needs the CRC-32 before the data, so an encrypted file is read
// twice: once here for the checksum, once for the data.
void TZORAzi::WriteEncryptionHeader(TRunState& run, TZipHeaderInfo& entry) {
  std::vector<uint8_t> buffer(kCrcBlockSize);
  uint32_t crc = 0xFFFFFFFFu;
  int64_t total = 0;
  for (;;) {
    int64_t n = run.source.stream->Read(buffer.data(), kCrcBlockSize);
    if (n <= 0) break;
    crc = UpdateCrc32(crc, buffer.data(), static_cast<size_t>(n));
    total += n;
  }
  if (total != run.source.size) FileChanged(run.source.name);
  run.source.stream->Seek(0, soBeginning);
  entry.CRC32 = ~crc;
  uint8_t header[kEncryptionHeaderSize];
  run.crypt.MakeHeader(Password, entry.CRC32, header);
  run.out->WriteBuffer(header, kEncryptionHeaderSize);
  run.volumeBytes += kEncryptionHeaderSize;
  run.encrypting = true;
}

void TZORAzi::StoreData(TRunState&, TZipHeaderInfo& entry) {
  std::vector<uint8_t> buffer(kStoreBlockSize);
  while (uint32_t n = ReadInput(buffer.data(), kStoreBlockSize)) WriteOutput(buffer.data(), n);
  entry.CompressionMethod = 0;
  entry.InternalAttributes = 0;
}

void TZORAzi::CompressData(TRunState&, TZipHeaderInfo& entry) {
  TDeflateIO io;
  io.ReadInput = [this](uint8_t* dest, uint32_t max) { return ReadInput(dest, max); };
  io.WriteOutput = [this](const uint8_t* data, uint32_t count) { WriteOutput(data, count); };
  io.CanStoreWholeFile = true;
  TDeflateResult r = deflate(*deflateBuffers_, packLevel_, io);
  entry.CompressionMethod = r.CompressionMethod;
  entry.InternalAttributes = r.CompressionMethod == 8 ? r.InternalAttributes : 0;
  if (r.CompressionMethod == 8) entry.Flags |= r.FlagBits;
}

void TZORAzi::PatchLocalHeader(TRunState& run, TZipHeaderInfo& entry) {
  const int64_t end = run.out->Position();
  run.out->Seek(static_cast<int64_t>(entry.LocalHeaderOffset), soBeginning);
  entry.WriteLocal(*run.out);
  run.out->Seek(end, soBeginning);
}

uint32_t TZORAzi::ReadInput(uint8_t* dest, uint32_t max) {
  TRunState& run = *zrun_;
  // One byte more than the file should still have, so that a file that grew
  // since it was opened is noticed instead of silently cut.
  const int64_t left = run.source.size - run.inputCount;
  const int64_t want = std::min<int64_t>(max, left + 1);
  int64_t n = run.source.stream->Read(dest, want);
  if (n <= 0) return 0;
  if (n > left) FileChanged(run.source.name);
  run.inputCount += static_cast<uint64_t>(n);
  run.processedBytes += n;
  if (OnFilePercentDone)
    OnFilePercentDone(*this, PercentDone64(static_cast<int64_t>(run.inputCount), run.source.size));
  if (OnTotalPercentDone)
    OnTotalPercentDone(*this, PercentDone64(run.processedBytes, run.totalBytes));
  host_->Progress(run.processedBytes, run.totalBytes);
  run.crc = UpdateCrc32(run.crc, dest, static_cast<size_t>(n));
  // deflate may read a long way ahead of its first output on data that
  // packs well, so a cancel is looked for per piece read as well.
  CheckCancel();
  return static_cast<uint32_t>(n);
}

uint32_t TZORAzi::WriteOutput(const uint8_t* data, uint32_t count) {
  TRunState& run = *zrun_;
  const uint8_t* bytes = data;
  if (run.encrypting || run.aes) {
    // deflate still needs its own bytes for later matches: encrypt a copy.
    run.cipherBuffer.assign(data, data + count);
    if (run.aes)
      run.aes->Encrypt(run.cipherBuffer.data(), count);
    else
      run.crypt.EncryptBuffer(run.cipherBuffer.data(), count);
    bytes = run.cipherBuffer.data();
  }
  if (run.out->Write(bytes, count) != count)
    throw ENotEnoughRoom("Not enough room to write archive");
  run.volumeBytes += count;
  CheckCancel();
  return count;
}

// A signal handler, another thread or the host may have asked for a cancel.
void TZORAzi::CheckCancel() {
  if (CancelRequested()) throw EUserCanceled("User Aborted Operation");
}

}  // namespace tarvex
