// SPDX-License-Identifier: MIT
// Encoding the data of one file for the writer: the cipher's header
// (traditional or WinZip AES), the data in the chosen method, the fallback to
// stored for a file that did not get smaller, and the AES code at the end.
//
// The encoder knows nothing about the archive: it reads the source through
// its own stream and hands every output byte to a sink. The writer's
// sequential run gives it a sink that is the archive itself; the parallel run
// gives each worker a sink that holds the entry until the writer copies it
// out in archive order. Both runs thus produce the same bytes: what an entry
// looks like depends only on the file, the settings and the random bytes
// drawn for it (which the writer draws in archive order before it starts the
// entry).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "base/stream.h"
#include "zip/codec/codec.h"
#include "zip/codec/deflate.h"
#include "zip/write/deflate_pieces.h"

namespace tarvex {

// Raised when an encrypted file kept changing while it was read: its
// traditional header holds a check byte of the CRC-32 taken before the
// data, and no consistent entry could be made. The writer leaves the file
// out and goes on with the others.
TARVEX_EXCEPTION(ESourceChanged);

// Whether the data of a file of this size may need 32 bits or more in the
// local header: stored data grows by the 12-byte encryption header, deflate
// by a few bytes per block on data it cannot shrink. Such a file gets its
// sizes in a Zip64 field, since the header goes out before the data.
constexpr bool MayPassClassicSizes(uint64_t size) {
  const uint64_t worstGrowth = size / 4096 + 65536;
  return size + worstGrowth >= 0xFFFFFFFFu;
}
// The most a file whose header has no Zip64 field may give: a file that grows
// past it while it is read is cut there (and reported as changed).
constexpr int64_t kClassicReadLimit = (0xFFFFFFFFll - 65537) / 4097 * 4096;
static_assert(!MayPassClassicSizes(kClassicReadLimit));

// Where an entry's data goes. Restart drops everything written since the
// sink was started (the entry is then written again, stored).
class TEntrySink {
 public:
  virtual ~TEntrySink() = default;
  virtual void Write(const uint8_t* data, size_t count) = 0;
  virtual int64_t Size() const = 0;  // bytes written since the start
  virtual void Restart() = 0;
};

struct TEncodeSettings;

// The general-purpose bits the encoder reports for these settings
// (TEncodeResult::flags), known before the data: deflate's level hint and
// LZMA's end-of-stream marker. A local header written ahead of the data with
// the sink forward only carries them, so that it agrees with the central
// record (7-Zip, for one, refuses an LZMA entry whose two headers differ).
uint16_t ExpectedFlagBits(const TEncodeSettings& settings);

// How one entry is to be encoded, fixed before its data is read.
struct TEncodeSettings {
  int level = 6;
  TWriteMethod method = TWriteMethod::Deflate;
  bool store = false;  // level 0, method store, or a name on the no-compress list
  std::string password;
  uint8_t aesStrength = 0;  // with a password: 0 traditional encryption, 1-3 AES-128/192/256
  // The random bytes of the encryption header or the AES salt.
  std::array<uint8_t, 16> random{};
  // The sink cannot go back (an archive written to a pipe, its local header
  // already out with the method in it): the data is written once, in the
  // method chosen, with deflate falling back to stored blocks rather than to
  // a stored entry, and a traditional header checks the password against
  // the high byte of the entry's DOS time (dosTime), as the headers of
  // entries with a data descriptor do, instead of a CRC-32 that is not
  // known before the data.
  bool forwardOnly = false;
  uint32_t dosTime = 0;
};

// What the writer learns about the encoded entry.
struct TEncodeResult {
  uint32_t crc = 0;
  uint16_t method = 0;  // the compression method of the data (not 99)
  uint16_t flags = 0;   // general-purpose bits the method sets (deflate's option bits, LZMA's EOS)
  uint16_t internalAttributes = 0;
  bool encrypted = false;  // traditional encryption
  bool aes = false;        // the data ends with the AES code
  // The bytes read: the file's size when it was opened, unless it changed
  // while it was read. The entry is made of what was read, whatever that is.
  int64_t size = 0;
  bool changed = false;
};

class TEntryEncoder {
 public:
  // Progress(delta, fileDone): delta more bytes of the source were read,
  // fileDone of it so far. A file read twice (started again to be stored)
  // counts once.
  struct THooks {
    std::function<void(int64_t delta, int64_t fileDone)> Progress;
    std::function<void()> CheckCancel;  // throws to end the entry
  };

  TEntryEncoder(TStream& source, int64_t size, const std::string& name,
                const TEncodeSettings& settings, TDeflateBuffers& buffers, TEntrySink& sink,
                THooks hooks);
  ~TEntryEncoder();
  TEntryEncoder(const TEntryEncoder&) = delete;
  TEntryEncoder& operator=(const TEntryEncoder&) = delete;

  // Threads that compress the pieces of a file larger than one piece
  // (deflate_pieces.h); without them this thread does. The bytes are the
  // same either way.
  void UsePieceRunner(TPieceRunner* runner) { pieceRunner_ = runner; }

  // Encodes the file as it reads to its end. A file that changed size while
  // it was read is encoded as read (result.changed); one encrypted with the
  // traditional cipher that changes on every try raises ESourceChanged.
  TEncodeResult Run();

 private:
  void Encode();
  void WriteBody(bool store);
  void StartAes();
  void WriteCipherHeader();
  uint32_t SourceCrc();
  void Store();
  void Deflate();
  void DeflateInPieces();
  void EncodeWithLibrary();
  void Restart();
  uint32_t ReadInput(uint8_t* dest, uint32_t max);
  void WriteOutput(const uint8_t* data, size_t count);

  TStream& source_;
  const int64_t size_;
  const std::string& name_;
  const TEncodeSettings& settings_;
  TDeflateBuffers& buffers_;
  TEntrySink& sink_;
  THooks hooks_;
  TPieceRunner* pieceRunner_ = nullptr;
  TEncodeResult result_;
  int64_t inputCount_ = 0;
  bool inputEnded_ = false;  // a read came back short: the source said it has no more
  const int64_t readLimit_;
  bool cut_ = false;      // the limit was reached with more to read
  int64_t reported_ = 0;  // bytes passed to Progress
  uint32_t crc_ = 0xFFFFFFFFu;
  uint32_t headerCrc_ = 0;   // the CRC-32 the traditional header was made with
  int64_t headerCount_ = 0;  // and the bytes it was taken over
  int64_t payloadStart_ = 0;
  struct TCipher;
  std::unique_ptr<TCipher> cipher_;
};

}  // namespace tarvex
