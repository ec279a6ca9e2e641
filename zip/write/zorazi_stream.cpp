// SPDX-License-Identifier: MIT
// Writing a new archive to a stream that only goes forward: standard output,
// a pipe, a socket. Nothing written is read back or written again, so an
// entry whose sizes and CRC-32 are not known before its data (any file
// larger than the writer encodes in memory) sets general-purpose bit 3 and
// carries them in a data descriptor behind the data. A local header of a
// file that may pass 4 GiB holds a Zip64 field with zeros, and its
// descriptor 8-byte sizes, as Info-ZIP's streaming zip writes them; the
// central directory, written last, has every value.
#include <algorithm>

#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/write/rewrite_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

// The caller's stream seen as the archive file: the position is the count
// of bytes written; a seek anywhere else is an error in the writer, never
// carried out.
class TForwardStream : public TStream {
 public:
  explicit TForwardStream(TStream& out) : out_(out) {}
  int64_t Read(void*, int64_t) override {
    throw EStreamError("An archive written to a stream cannot be read back");
  }
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = out_.Write(buffer, count);
    if (n > 0) written_ += n;
    if (n != count) throw ENotEnoughRoom("Cannot write the archive to its stream");
    return n;
  }
  int64_t Seek(int64_t offset, int origin) override {
    const int64_t to = origin == soCurrent     ? written_ + offset
                       : origin == soBeginning ? offset
                                               : -1;
    if (to != written_) throw EStreamError("An archive written to a stream cannot go back");
    return written_;
  }
  void SetSize(int64_t size) override {
    if (size != written_) throw EStreamError("An archive written to a stream cannot go back");
  }
  int64_t Size() override { return written_; }

 private:
  TStream& out_;
  int64_t written_ = 0;
};

}  // namespace

int TZORAzi::CompressFilesToStream(TStream& out) {
  if (busy_) throw EFatalUnzipError("The archive component is busy with another operation");
  if (multiZipInfo_.MultiMode != mmNone)
    throw EZipLimitExceeded("A split archive cannot be written to a stream");
  TRunScope scope(*this);
  summary_ = TRewriteSummary{};
  TRewritePlan plan;
  plan.output = &out;
  TRewriteRun run(*this, std::move(plan), false);
  const int count = run.Execute();
  if (OnZipComplete) OnZipComplete(*this, count);
  return count;
}

void TRewriteRun::OpenStreamOutput() {
  forward_ = std::make_unique<TForwardStream>(*plan_.output);
  out_ = std::make_unique<TS_BufferStream>(forward_.get(), kArchiveWriteBufferSize);
  newList_ = std::make_unique<TSortedZip>(dupError, false);
  ReserveRunLists();
  StartEndRecord();
}

void TRewriteRun::WriteDataDescriptor(const TZipHeaderInfo& entry) {
  uint8_t d[24];
  PutU32(d, kDataDescriptorSig);
  PutU32(d + 4, entry.CRC32);
  if (entry.Zip64Local) {
    PutU64(d + 8, entry.CompressedSize);
    PutU64(d + 16, entry.UncompressedSize);
  } else {
    PutU32(d + 8, static_cast<uint32_t>(entry.CompressedSize));
    PutU32(d + 12, static_cast<uint32_t>(entry.UncompressedSize));
  }
  out_->WriteBuffer(d, entry.DataDescriptorSize());
}

}  // namespace tarvex
