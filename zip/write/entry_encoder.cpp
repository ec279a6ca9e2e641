// SPDX-License-Identifier: MIT
// One file's data, encoded into a sink (see entry_encoder.h).
#include "zip/write/entry_encoder.h"

#include <algorithm>
#include <vector>

#include "zip/crypto/winzip_aes.h"
#include "zip/crypto/zipcrypt.h"
#include "zip/format/crc32.h"
#include "zip/format/zip_errors.h"

namespace tarvex {

namespace {

// Stored files are copied in pieces of this size, library encoders get four
// of them at a time, the CRC pre-pass of an encrypted file reads the smaller.
constexpr uint32_t kStorePiece = 32768;
constexpr uint32_t kCrcPiece = 8192;

// A traditionally encrypted file that changed while it was read is read
// again, from the start, this many times before it is given up.
constexpr int kEncryptedTries = 3;

}  // namespace

uint16_t ExpectedFlagBits(const TEncodeSettings& settings) {
  if (settings.store) return 0;
  switch (settings.method) {
    case TWriteMethod::Deflate:  // deflate's own hint: 2 maximum, 4 fast
      return settings.level <= 2 ? 4 : settings.level >= 8 ? 2 : 0;
    case TWriteMethod::Lzma:  // the stream ends with its marker
      return 0x0002;
    default:
      return 0;
  }
}

// The cipher of the entry's data, when a password is set: traditional or AES.
struct TEntryEncoder::TCipher {
  TZipCrypt crypt;
  bool encrypting = false;
  std::unique_ptr<TWinZipAes> aes;
  std::vector<uint8_t> buffer;  // encrypted copy of the encoder's output
};

TEntryEncoder::TEntryEncoder(TStream& source, int64_t size, const std::string& name,
                             const TEncodeSettings& settings, TDeflateBuffers& buffers,
                             TEntrySink& sink, THooks hooks)
    : source_(source),
      size_(size),
      name_(name),
      settings_(settings),
      buffers_(buffers),
      sink_(sink),
      hooks_(std::move(hooks)),
      readLimit_(MayPassClassicSizes(static_cast<uint64_t>(size)) ? INT64_MAX : kClassicReadLimit),
      cipher_(std::make_unique<TCipher>()) {}

TEntryEncoder::~TEntryEncoder() = default;

TEncodeResult TEntryEncoder::Run() {
  for (int tries = 1;; ++tries) {
    Encode();
    // The check byte of the traditional header must be that of the data.
    if (!result_.encrypted || settings_.forwardOnly ||
        (~crc_ == headerCrc_ && inputCount_ == headerCount_))
      break;
    if (tries == kEncryptedTries)
      throw ESourceChanged("File changed while it was being zipped: " + name_);
    Restart();
  }
  result_.crc = ~crc_;
  result_.size = inputCount_;
  result_.changed = inputCount_ != size_ || cut_;
  if (cipher_->aes) {
    uint8_t code[kAesCodeSize];
    cipher_->aes->FinalCode(code);
    cipher_->aes.reset();
    sink_.Write(code, kAesCodeSize);
    result_.aes = true;
  }
  return result_;
}

void TEntryEncoder::Encode() {
  // An empty file is stored whatever the method, as Info-ZIP and 7-Zip do:
  // a library method's empty stream is 9 to 32 bytes of headers that some
  // readers take for data after the end of the entry.
  WriteBody(settings_.store || size_ == 0);
  // A file that did not get smaller is stored, as Info-ZIP does, unless the
  // sink cannot take back what it was given.
  if (!settings_.forwardOnly && result_.method != 0 && inputCount_ > 0 &&
      sink_.Size() - payloadStart_ >= inputCount_) {
    Restart();
    WriteBody(true);
  }
}

void TEntryEncoder::WriteBody(bool store) {
  if (settings_.aesStrength != 0)
    StartAes();
  else if (!settings_.password.empty())
    WriteCipherHeader();
  payloadStart_ = sink_.Size();
  result_.flags = 0;
  crc_ = 0xFFFFFFFFu;
  inputCount_ = 0;
  inputEnded_ = false;
  if (store)
    Store();
  else if (settings_.method == TWriteMethod::Deflate)
    Deflate();
  else
    EncodeWithLibrary();
}

void TEntryEncoder::StartAes() {
  uint8_t verifier[kAesVerifierSize];
  cipher_->aes = std::make_unique<TWinZipAes>();
  cipher_->aes->StartEncryptWithSalt(settings_.password, settings_.aesStrength,
                                     settings_.random.data(), verifier);
  sink_.Write(settings_.random.data(), AesSaltSize(settings_.aesStrength));
  sink_.Write(verifier, kAesVerifierSize);
}

// The header needs the CRC-32 before the data, so an encrypted file is read
// twice: once here for the checksum, once for the data. Forward only, the
// check bytes are those of the DOS time (low byte, then the one checked).
void TEntryEncoder::WriteCipherHeader() {
  headerCrc_ = settings_.forwardOnly ? (settings_.dosTime & 0xFFFFu) << 16 : SourceCrc();
  uint8_t header[kEncryptionHeaderSize];
  cipher_->crypt.MakeHeader(settings_.password, headerCrc_, settings_.random.data(), header);
  sink_.Write(header, kEncryptionHeaderSize);
  cipher_->encrypting = true;
  result_.encrypted = true;
}

uint32_t TEntryEncoder::SourceCrc() {
  std::vector<uint8_t> buffer(kCrcPiece);
  uint32_t crc = 0xFFFFFFFFu;
  int64_t total = 0;
  for (;;) {
    int64_t n = source_.Read(buffer.data(), std::min<int64_t>(kCrcPiece, readLimit_ - total));
    if (n <= 0) break;
    crc = UpdateCrc32(crc, buffer.data(), static_cast<size_t>(n));
    total += n;
  }
  headerCount_ = total;
  source_.Seek(0, soBeginning);
  return ~crc;
}

void TEntryEncoder::Store() {
  std::vector<uint8_t> buffer(kStorePiece);
  while (uint32_t n = ReadInput(buffer.data(), kStorePiece)) WriteOutput(buffer.data(), n);
  result_.method = 0;
  result_.internalAttributes = 0;
}

void TEntryEncoder::Deflate() {
  if (size_ > kDeflatePieceSize) {
    DeflateInPieces();
    return;
  }
  TDeflateIO io;
  io.ReadInput = [this](uint8_t* dest, uint32_t max) { return ReadInput(dest, max); };
  io.WriteOutput = [this](const uint8_t* data, uint32_t count) { WriteOutput(data, count); };
  io.CanStoreWholeFile = !settings_.forwardOnly;
  TDeflateResult r = deflate(buffers_, settings_.level, io);
  result_.method = r.CompressionMethod;
  result_.internalAttributes = r.CompressionMethod == 8 ? r.InternalAttributes : 0;
  if (r.CompressionMethod == 8) result_.flags = r.FlagBits;
}

// Decided by the size the file had when it was opened, so that the same
// file always gets the same stream; a file that shrank meanwhile is still
// one in pieces, if of one piece.
void TEntryEncoder::DeflateInPieces() {
  TPieceDeflater deflater(
      settings_.level, buffers_, pieceRunner_,
      [this](uint8_t* dest, uint32_t max) { return ReadInput(dest, max); },
      [this](const uint8_t* data, size_t count) { WriteOutput(data, count); },
      [this] {
        if (hooks_.CheckCancel) hooks_.CheckCancel();
      });
  const TDeflateResult r = deflater.Run();
  result_.method = 8;
  result_.internalAttributes = r.InternalAttributes;
  result_.flags = r.FlagBits;
}

void TEntryEncoder::EncodeWithLibrary() {
  // The size the file had when opened: a file that grows meanwhile is
  // still encoded whole, with less model than it might have used.
  auto encoder = MakeEncoder(
      settings_.method, settings_.level,
      [this](const uint8_t* data, size_t count) { WriteOutput(data, count); },
      static_cast<uint64_t>(std::max<int64_t>(size_, 0)));
  std::vector<uint8_t> buffer(4 * kStorePiece);
  while (uint32_t n = ReadInput(buffer.data(), static_cast<uint32_t>(buffer.size())))
    encoder->Write(buffer.data(), n);
  encoder->Finish();
  result_.method = MethodNumber(settings_.method);
  result_.flags = encoder->FlagBits();
  result_.internalAttributes = 0;
}

// Drops what was written of the entry and starts the file again from its
// first byte.
void TEntryEncoder::Restart() {
  sink_.Restart();
  source_.Seek(0, soBeginning);
  inputCount_ = 0;
  inputEnded_ = false;
  cut_ = false;
  cipher_->encrypting = false;
  cipher_->aes.reset();
  result_.encrypted = false;
}

uint32_t TEntryEncoder::ReadInput(uint8_t* dest, uint32_t max) {
  // A stream's read comes back short only at its end, so the end is not
  // asked for again (one read per small file instead of three). The file is
  // read to its end, whatever size it had when it was opened: a log file
  // that grows meanwhile is stored as far as it was read.
  if (inputEnded_) return 0;
  const int64_t want = std::min<int64_t>(max, readLimit_ - inputCount_);
  if (want <= 0) {
    uint8_t probe;
    cut_ = source_.Read(&probe, 1) > 0;
    inputEnded_ = true;
    return 0;
  }
  int64_t n = source_.Read(dest, want);
  inputEnded_ = n < want;
  if (n <= 0) return 0;
  inputCount_ += n;
  crc_ = UpdateCrc32(crc_, dest, static_cast<size_t>(n));
  // Bytes read again after a restart were counted the first time: progress
  // never goes back, and ends at the file's size.
  if (inputCount_ > reported_) {
    const int64_t delta = inputCount_ - reported_;
    reported_ = inputCount_;
    if (hooks_.Progress) hooks_.Progress(delta, inputCount_);
  }
  // deflate may read a long way ahead of its first output on data that packs
  // well, so a cancel is looked for per piece read as well.
  if (hooks_.CheckCancel) hooks_.CheckCancel();
  return static_cast<uint32_t>(n);
}

void TEntryEncoder::WriteOutput(const uint8_t* data, size_t count) {
  const uint8_t* bytes = data;
  if (cipher_->encrypting || cipher_->aes) {
    // deflate still needs its own bytes for later matches: encrypt a copy.
    cipher_->buffer.assign(data, data + count);
    if (cipher_->aes)
      cipher_->aes->Encrypt(cipher_->buffer.data(), count);
    else
      cipher_->crypt.EncryptBuffer(cipher_->buffer.data(), count);
    bytes = cipher_->buffer.data();
  }
  sink_.Write(bytes, count);
  if (hooks_.CheckCancel) hooks_.CheckCancel();
}

}  // namespace tarvex
