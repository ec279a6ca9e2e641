// SPDX-License-Identifier: MIT
#include "zip/read/extract_stages.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "zip/format/crc32.h"
#include "zip/format/zip_errors.h"
#include "zip/read/extract_state.h"
#include "zip/read/integrity.h"

namespace tarvex {

// ---- Volume source ---------------------------------------------------------------

void TVolumeSource::StartEntry(const TZipHeaderInfo& entry) {
  entry_ = &entry;
  failure_.clear();
  lostVolume_ = nullptr;
}

int TVolumeSource::Read(uint8_t* dst, int max) {
  control_.CheckCancel();
  int got = static_cast<int>(volumes_.Stream().Read(dst, max));
  while (got < max) {
    if (!volumes_.HasVolumes()) {
      failure_ = "premature end of file: " + ShownName(*entry_);
      throw EFatalUnzipError("Premature end of file reached");
    }
    TStream* next = nullptr;
    try {
      next = &volumes_.NextVolume();
    } catch (...) {
      lostVolume_ = std::current_exception();
      throw;
    }
    int more = static_cast<int>(next->Read(dst + got, max - got));
    if (more <= 0) throw EFatalUnzipError("Premature end of file reached");
    got += more;
  }
  return got;
}

bool TVolumeSource::ReadTrailer(uint8_t* dst, int count) {
  return volumes_.Stream().Read(dst, count) == static_cast<int64_t>(count);
}

// ---- Decryption ------------------------------------------------------------------

int TDecryptStage::Read(uint8_t* dst, int max) {
  const size_t block = cipher_ ? cipher_->BlockSize() : 1;
  if (block > 1) return ReadBlocks(dst, max, block);
  int got = below_.Read(dst, max);
  if (cipher_ && got > 0) cipher_->Decrypt(dst, static_cast<size_t>(got));
  return got;
}

// The source gives whole reads (or throws), so a read of whole blocks
// comes back whole; what is left of a block read for the tail of a request
// is held for the next one.
int TDecryptStage::ReadBlocks(uint8_t* dst, int max, size_t block) {
  if (block > sizeof held_) throw EFatalUnzipError("cipher block too large");
  int given = 0;
  const auto take = [&] {
    const size_t n = std::min(heldEnd_ - heldAt_, static_cast<size_t>(max - given));
    std::memcpy(dst + given, held_ + heldAt_, n);
    heldAt_ += n;
    given += static_cast<int>(n);
  };
  take();
  const size_t whole = static_cast<size_t>(max - given) / block * block;
  if (whole > 0) {
    const int got = below_.Read(dst + given, static_cast<int>(whole));
    if (got != static_cast<int>(whole)) return given;
    cipher_->Decrypt(dst + given, whole);
    given += got;
  }
  if (given < max) {
    if (below_.Read(held_, static_cast<int>(block)) != static_cast<int>(block)) return given;
    cipher_->Decrypt(held_, block);
    heldAt_ = 0;
    heldEnd_ = block;
    take();
  }
  return given;
}

// ---- Sink --------------------------------------------------------------------------

void ThrowWriteError(const std::string& name, int err) {
  std::string detail = name + ": " + std::strerror(err);
  if (err == ENOSPC || err == EDQUOT) throw ENotEnoughRoom("not enough room to write " + detail);
  throw ECantWriteUCF("Cant write uncompressed file " + detail);
}

void TExtractSink::StartEntry(const TZipHeaderInfo& entry, uint64_t declaredSize,
                              TEntryOutput& output) {
  output_ = &output;
  entry_ = &entry;
  declaredSize_ = declaredSize;
  crc_ = 0xFFFFFFFF;
  failure_.clear();
}

void TExtractSink::Write(const uint8_t* data, int count) {
  if (state_.bytesWritten + static_cast<uint64_t>(count) > declaredSize_) {
    failure_ = "entry data longer than its declared size: " + ShownName(*entry_);
    throw EBiggerThanUncompressed("File is larger than uncompressed size!");
  }
  crc_ = UpdateCrc32(crc_, data, static_cast<size_t>(count));
  Deliver(data, count);
}

void TExtractSink::Replay(const uint8_t* data, int count) {
  Deliver(data, count);
}

// A full disk may be full of files made ahead of their turn: once they are
// gone, the rest of the piece is written again (the file's offset says how
// much of it is there).
void TExtractSink::WriteFile(const uint8_t* data, int count) {
  platform::TOutputFile& file = output_->file;
  if (file.Write(data, static_cast<size_t>(count))) return;
  int err = errno;
  if (DiskFull(err) && control_.MakeRoom()) {
    const off_t at = ::lseek(file.Handle(), 0, SEEK_CUR);
    const int64_t done = static_cast<int64_t>(at) - static_cast<int64_t>(state_.bytesWritten);
    if (at >= 0 && done >= 0 && done <= count &&
        file.Write(data + done, static_cast<size_t>(count - done)))
      return;
    err = errno;
  }
  ThrowWriteError(output_->name, err);
}

void TExtractSink::Deliver(const uint8_t* data, int count) {
  switch (output_->kind) {
    case TEntryOutput::TKind::Link:
      output_->linkTarget.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
      break;
    case TEntryOutput::TKind::File:
      WriteFile(data, count);
      break;
    case TEntryOutput::TKind::Memory:
      output_->memory.insert(output_->memory.end(), data, data + count);
      break;
    case TEntryOutput::TKind::Test:
      if (output_->stream && output_->stream->Write(data, count) != count)
        ThrowWriteError(output_->name, errno);
      break;
  }
  if (output_->record) output_->pieces.push_back(static_cast<uint32_t>(count));
  // Highly compressed data may give megabytes of output per input piece,
  // so the run looks for a cancel per output buffer as well.
  control_.Advance(state_.bytesWritten + static_cast<uint64_t>(count), declaredSize_, count);
}

}  // namespace tarvex
