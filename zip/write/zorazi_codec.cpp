// SPDX-License-Identifier: MIT
// The writer's side of encoding one file: the settings an entry is encoded
// with (drawn in archive order, random bytes included), the sink that puts
// the data straight into the archive, and what the encoder's result changes
// in the entry's headers.
#include <algorithm>
#include <vector>

#include "fsutil/pathutil.h"
#include "zip/host.h"
#include "zip/write/entry_encoder.h"
#include "zip/write/rewrite_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

// The "version needed to extract" of each method, as the format's
// application note numbers them.
uint16_t VersionNeededFor(uint16_t method) {
  switch (method) {
    case 12:
      return 46;
    case 14:
    case 93:
    case 95:
      return 63;
    default:
      return 20;
  }
}

constexpr uint16_t kDeflateOptionBits = 0x0006;
constexpr uint16_t kAesVersion = 2;  // AE-2
constexpr uint16_t kAesVersionNeeded = 51;

}  // namespace

// The archive itself as the sink of the entry being written: the data is the
// last thing in the output, so starting again truncates it.
class TArchiveSink : public TEntrySink {
 public:
  explicit TArchiveSink(TS_BufferStream& out) : out_(out), start_(out.Position()) {}
  void Write(const uint8_t* data, size_t count) override {
    if (out_.Write(data, static_cast<int64_t>(count)) != static_cast<int64_t>(count))
      throw ENotEnoughRoom("Not enough room to write archive");
  }
  int64_t Size() const override { return out_.Position() - start_; }
  void Restart() override {
    out_.Seek(start_, soBeginning);
    out_.SetSize(start_);
  }

 private:
  TS_BufferStream& out_;
  const int64_t start_;
};

// A small file's entry is made in memory, so that its local header goes out
// once, with the final values, in front of the data: going back over the
// output to fill them in would also cost a flush and two seeks per file.
class TMemorySink : public TEntrySink {
 public:
  explicit TMemorySink(std::vector<uint8_t>& bytes) : bytes_(bytes) { bytes_.clear(); }
  void Write(const uint8_t* data, size_t count) override {
    bytes_.insert(bytes_.end(), data, data + count);
  }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  void Restart() override { bytes_.clear(); }

 private:
  std::vector<uint8_t>& bytes_;
};

TEncodeSettings TZORAzi::EncodeSettingsFor(const std::string& sourceName) {
  TEncodeSettings s;
  s.level = packLevel_;
  s.method = Method;
  s.store = packLevel_ == 0 || Method == TWriteMethod::Store ||
            ListMatches(noCompressList_, ExtractFileName(sourceName));
  s.password = Password;
  if (!Password.empty()) {
    s.aesStrength = UsesAes() ? AesStrength() : 0;
    if (RandomSource)
      RandomSource(s.random.data(), s.random.size());
    else
      SecureRandomBytes(s.random.data(), s.random.size());
  }
  return s;
}

// Fields of a file entry before its data is known.
void TZORAzi::StartFileEntry(TZipHeaderInfo& entry) {
  entry.CRC32 = 0xFFFFFFFF;
  entry.CompressedSize = 0;
  entry.CompressionMethod = 8;
  if (UsesAes()) AddAesField(entry);
}

// Fills in what the data decided; dataSize counts everything from the first
// byte after the local header.
void TRewriteRun::FinishFileEntry(TZipHeaderInfo& entry, const TEncodeResult& r, int64_t dataSize,
                                  const std::string& sourceName) {
  entry.CompressionMethod = r.method;
  entry.InternalAttributes = r.internalAttributes;
  entry.Flags = static_cast<uint16_t>((entry.Flags & ~kDeflateOptionBits) | r.flags);
  entry.VersionNeeded = VersionNeededFor(r.method);
  entry.CRC32 = r.crc;
  entry.UncompressedSize = static_cast<uint64_t>(r.size);
  if (r.changed) ReportProblem(sourceName, TSourceProblem::Changed);
  if (r.encrypted) entry.Flags |= kFlagEncrypted;
  if (r.aes) zip_.FinishAesEntry(entry);
  entry.CompressedSize = static_cast<uint64_t>(dataSize);
  // The local header is written before the data (or rewritten in place): it
  // cannot grow a Zip64 field now.
  if (entry.NeedsZip64Local() && !entry.Zip64Local)
    throw EZipLimitExceeded("File grew past 4 GiB while it was zipped: " + sourceName);
}

TEntryEncoder::THooks TRewriteRun::EncodeHooks() {
  TEntryEncoder::THooks hooks;
  hooks.Progress = [this](int64_t delta, int64_t fileDone) {
    processedBytes_ += delta;
    const int64_t done = processedBytes_ + (workerBytes_ ? workerBytes_->load() : 0);
    if (zip_.OnFilePercentDone) zip_.OnFilePercentDone(zip_, PercentDone64(fileDone, source_.size));
    if (zip_.OnTotalPercentDone) zip_.OnTotalPercentDone(zip_, PercentDone64(done, totalBytes_));
    zip_.host_->Progress(done, totalBytes_);
  };
  hooks.CheckCancel = [this] { zip_.CheckCancel(); };
  return hooks;
}

bool TRewriteRun::WriteFileData(TZipHeaderInfo& entry, const TEncodeSettings& settings) {
  const bool small = source_.size <= kSmallFile && !entry.Zip64Local;
  if (Streaming() && !small) return StreamFileData(entry, settings);
  zip_.StartFileEntry(entry);
  const int64_t entryStart = out_->Position();
  if (!small) entry.WriteLocal(*out_);
  TArchiveSink archiveSink(*out_);
  TMemorySink memorySink(smallEntry_);
  TEntrySink& sink = small ? static_cast<TEntrySink&>(memorySink) : archiveSink;
  TEncodeResult r;
  try {
    TEntryEncoder encoder(*source_.stream, source_.size, source_.name, settings,
                          *zip_.deflateBuffers_, sink, EncodeHooks());
    encoder.UsePieceRunner(pieceRunner_);
    r = encoder.Run();
  } catch (const ESourceChanged&) {
    DropUnreadable(source_.name, entryStart);
    return false;
  }
  FinishFileEntry(entry, r, sink.Size(), source_.name);
  if (!small) {
    PatchLocalHeader(entry);
    return true;
  }
  entry.WriteLocal(*out_);
  out_->WriteBuffer(smallEntry_.data(), static_cast<int64_t>(smallEntry_.size()));
  return true;
}

// A file written to a stream: the local header goes out with what is known
// before the data (the method, the encryption, no sizes, no CRC-32), the data
// once, and then the descriptor.
bool TRewriteRun::StreamFileData(TZipHeaderInfo& entry, TEncodeSettings settings) {
  zip_.StartFileEntry(entry);
  settings.forwardOnly = true;
  settings.dosTime = entry.DosDateTime;
  entry.Flags |= kFlagDataDescriptor | ExpectedFlagBits(settings);
  entry.CompressionMethod = settings.store ? 0 : MethodNumber(settings.method);
  entry.VersionNeeded = VersionNeededFor(entry.CompressionMethod);
  if (settings.aesStrength != 0)
    zip_.FinishAesEntry(entry);  // method 99, the real one in its field
  else if (!settings.password.empty())
    entry.Flags |= kFlagEncrypted;
  entry.CRC32 = 0;
  entry.CompressedSize = entry.UncompressedSize = 0;
  entry.WriteLocal(*out_);
  TArchiveSink sink(*out_);
  const TEncodeResult r = TEntryEncoder(*source_.stream, source_.size, source_.name, settings,
                                        *zip_.deflateBuffers_, sink, EncodeHooks())
                              .Run();
  FinishFileEntry(entry, r, sink.Size(), source_.name);
  WriteDataDescriptor(entry);
  return true;
}

// A file that could not be read consistently: what was written of it (from
// entryStart on; -1 when nothing was) goes, and it is told as one that could
// not be opened.
void TRewriteRun::DropUnreadable(const std::string& name, int64_t entryStart) {
  if (entryStart >= 0 && entryStart < out_->Position()) {
    out_->Seek(entryStart, soBeginning);
    out_->SetSize(entryStart);
  }
  bool retry = false;
  if (zip_.OnSkippingFile) zip_.OnSkippingFile(zip_, skOpenFailed, name, -1, retry);
}

uint8_t TZORAzi::AesStrength() const {
  switch (Encryption) {
    case TEncryption::Aes128:
      return 1;
    case TEncryption::Aes192:
      return 2;
    default:
      return 3;
  }
}

// The 0x9901 field goes at the end of both extra fields before the local
// header is written; FinishAesEntry fills in the method once it is known.
void TZORAzi::AddAesField(TZipHeaderInfo& entry) {
  const std::string field = EncodeAesField(TAesField{kAesVersion, AesStrength(), 0});
  entry.SetLocalExtra(std::string(entry.LocalExtra()) + field);
  entry.SetCentralExtra(std::string(entry.CentralExtra()) + field);
}

// Marks the entry as AES: method 99 in the headers, the real one in the
// field. The entry is AE-2, which stores no CRC-32: the code authenticates
// the data, and a CRC of the plain text would tell an attacker something
// about it.
void TZORAzi::FinishAesEntry(TZipHeaderInfo& entry) {
  const std::string field =
      EncodeAesField(TAesField{kAesVersion, AesStrength(), entry.CompressionMethod});
  auto lastField = [&field](std::string_view extra) {
    return std::string(extra.substr(0, extra.size() - field.size())) + field;
  };
  entry.SetLocalExtra(lastField(entry.LocalExtra()));
  entry.SetCentralExtra(lastField(entry.CentralExtra()));
  entry.CentralExtraLength = static_cast<uint16_t>(entry.CentralExtra().size());
  entry.CompressionMethod = kAesMethod;
  entry.CRC32 = 0;
  entry.VersionNeeded = std::max<uint16_t>(entry.VersionNeeded, kAesVersionNeeded);
  entry.Flags |= kFlagEncrypted;
}

}  // namespace tarvex
