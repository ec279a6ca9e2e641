// SPDX-License-Identifier: MIT
// The stages an entry's data passes through on extraction, each knowing only
// the one beside it:
//
//   TVolumeSource  the entry's compressed bytes from the archive, crossing
//                  into the next volume where one ends
//   TDecryptStage  the cipher the entry was encrypted with (traditional,
//                  WinZip AES, PKWARE strong), or none
//   decoder        the method's decoder from the method table (zip/codec),
//                  reading and writing through its TDecodeStream
//   TExtractSink   checks the declared size, keeps the CRC-32, writes the
//                  file (or a link's target, or nothing when testing) and
//                  reports progress
//
// A new cipher is one new TEntryCipher; a new method one entry in the
// method table. The stages hold no reference to a component: what they need
// from the run (the cancel check, progress, the next volume) comes through
// the small interfaces below, so one run may hold several chains, one per
// thread.
#pragma once

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/stream.h"
#include "platform/beneath.h"
#include "zip/crypto/pkware_strong.h"
#include "zip/crypto/winzip_aes.h"
#include "zip/crypto/zipcrypt.h"
#include "zip/format/zip_records.h"

namespace tarvex {

struct TDecodeStream;

class TInputStage {
 public:
  virtual ~TInputStage() = default;
  // Reads up to max bytes; returns the count, 0 at the end of the data.
  virtual int Read(uint8_t* dst, int max) = 0;
};

class TOutputStage {
 public:
  virtual ~TOutputStage() = default;
  virtual void Write(const uint8_t* data, int count) = 0;
};

// What the stages ask of the run they work for.
class TStageControl {
 public:
  virtual ~TStageControl() = default;
  // Throws EUserCanceled when the run is to stop.
  virtual void CheckCancel() = 0;
  // count more bytes of the entry were decoded: entryDone of entrySize now.
  virtual void Advance(uint64_t entryDone, uint64_t entrySize, int count) = 0;
  // A write found the disk full: frees what work done ahead of its turn
  // holds there; true when that may have made room.
  virtual bool MakeRoom() { return false; }
};

// Whether err says that the disk (or the user's quota) is full.
inline bool DiskFull(int err) {
  return err == ENOSPC || err == EDQUOT;
}

// Where the archive's bytes come from.
class TVolumeAccess {
 public:
  virtual ~TVolumeAccess() = default;
  virtual TStream& Stream() = 0;
  // Whether the archive goes on in another volume when this one ends.
  virtual bool HasVolumes() const = 0;
  // Opens the next volume and returns its stream (throws when it cannot).
  virtual TStream& NextVolume() = 0;
};

// The entry's compressed bytes from the current position of the archive.
class TVolumeSource final : public TInputStage {
 public:
  TVolumeSource(TVolumeAccess& volumes, TStageControl& control)
      : volumes_(volumes), control_(control) {}
  // entry (which must outlive the entry's decoding) is named in the failure
  // text.
  void StartEntry(const TZipHeaderInfo& entry);
  int Read(uint8_t* dst, int max) override;
  // Reads what follows the data in this volume (the AES code); false when
  // the volume ends first.
  bool ReadTrailer(uint8_t* dst, int count);
  // Why the data ended early ("premature end of file: a/b"), or empty.
  const std::string& Failure() const { return failure_; }
  // A volume switch that failed inside a decoder that swallows errors: the
  // archive stream is gone, so the run must end with it.
  std::exception_ptr TakeLostVolume() { return std::exchange(lostVolume_, nullptr); }

 private:
  TVolumeAccess& volumes_;
  TStageControl& control_;
  const TZipHeaderInfo* entry_ = nullptr;
  std::string failure_;
  std::exception_ptr lostVolume_;
};

// A cipher the decryption stage runs the entry's bytes through, in order.
class TEntryCipher {
 public:
  virtual ~TEntryCipher() = default;
  // count is a multiple of BlockSize().
  virtual void Decrypt(uint8_t* data, size_t count) = 0;
  // A block cipher in CBC mode decrypts whole blocks only.
  virtual size_t BlockSize() const { return 1; }
};

// Traditional PKWARE encryption, keys set by the password check.
class TZipCryptCipher final : public TEntryCipher {
 public:
  explicit TZipCryptCipher(const TZipCrypt& keys) : keys_(keys) {}
  void Decrypt(uint8_t* data, size_t count) override { keys_.DecryptBuffer(data, count); }

 private:
  TZipCrypt keys_;
};

// WinZip AES; the authentication code after the data is checked at the end.
class TAesCipher final : public TEntryCipher {
 public:
  explicit TAesCipher(std::unique_ptr<TWinZipAes> aes) : aes_(std::move(aes)) {}
  void Decrypt(uint8_t* data, size_t count) override { aes_->Decrypt(data, count); }
  bool CodeMatches(const uint8_t code[kAesCodeSize]) { return aes_->CodeMatches(code); }

 private:
  std::unique_ptr<TWinZipAes> aes_;
};

// PKWARE strong encryption: a CBC chain over the data, whose padding the
// entry's compressed size leaves out.
class TStrongCipher final : public TEntryCipher {
 public:
  explicit TStrongCipher(std::unique_ptr<TStrongDecryptor> chain) : chain_(std::move(chain)) {}
  void Decrypt(uint8_t* data, size_t count) override { chain_->Decrypt(data, count); }
  size_t BlockSize() const override { return chain_->BlockSize(); }

 private:
  std::unique_ptr<TStrongDecryptor> chain_;
};

class TDecryptStage final : public TInputStage {
 public:
  explicit TDecryptStage(TInputStage& below) : below_(below) {}
  // null: the entry is not encrypted.
  void SetCipher(TEntryCipher* cipher) {
    cipher_ = cipher;
    heldAt_ = heldEnd_ = 0;
  }
  int Read(uint8_t* dst, int max) override;

 private:
  int ReadBlocks(uint8_t* dst, int max, size_t block);

  TInputStage& below_;
  TEntryCipher* cipher_ = nullptr;
  // The rest of a block decrypted for a read that wanted less of it; the
  // reads of an entry never go past the end of its last block.
  uint8_t held_[16] = {};
  size_t heldAt_ = 0;
  size_t heldEnd_ = 0;
};

// Where an entry's decoded bytes go.
// Memory holds the bytes for a run that decodes entries ahead of their turn
// (extract_parallel.h); with record set the sink also notes the size of
// every piece, so that the run can hand them on later in the same pieces.
struct TEntryOutput {
  enum class TKind : uint8_t { Test, File, Link, Memory };
  TKind kind = TKind::Test;
  platform::TOutputFile file;
  std::string name;        // the file as messages show it
  std::string linkTarget;  // a link entry's data
  bool record = false;
  std::vector<uint32_t> pieces;
  std::vector<uint8_t> memory;
  TStream* stream = nullptr;  // where a test's data goes on to, when anywhere
};

class TExtractSink final : public TOutputStage {
 public:
  TExtractSink(const TDecodeStream& state, TStageControl& control)
      : state_(state), control_(control) {}
  // entry (which must outlive the entry's decoding) is named in the failure
  // text; declaredSize is the most it may write.
  void StartEntry(const TZipHeaderInfo& entry, uint64_t declaredSize, TEntryOutput& output);
  void Write(const uint8_t* data, int count) override;
  // Hands on a piece that passed the size check and the CRC-32 elsewhere
  // (data may be null when testing): output and progress only.
  void Replay(const uint8_t* data, int count);
  // The CRC-32 of what was written so far.
  uint32_t Crc() const { return ~crc_; }
  // Why the data was refused ("entry data longer than its declared size"), or empty.
  const std::string& Failure() const { return failure_; }

 private:
  void Deliver(const uint8_t* data, int count);
  void WriteFile(const uint8_t* data, int count);

  const TDecodeStream& state_;
  TStageControl& control_;
  TEntryOutput* output_ = nullptr;
  const TZipHeaderInfo* entry_ = nullptr;
  uint64_t declaredSize_ = 0;
  uint32_t crc_ = 0xFFFFFFFF;
  std::string failure_;
};

// A failed write of an output file ends the run: a full disk would fail
// every entry after it the same way.
[[noreturn]] void ThrowWriteError(const std::string& name, int err);

}  // namespace tarvex
