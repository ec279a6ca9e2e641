// SPDX-License-Identifier: MIT
// Buffered streams. Archives are read and written through many small calls
// (22-, 30- and 46-byte headers, single bytes while scanning), so one memory
// buffer sits between those calls and the underlying stream, which then sees
// whole-buffer reads and writes except at flushes and real seeks.
//
// The logical position is the underlying position plus the pending offset:
// (current - end) while reading, (current - start) while writing, 0 when idle.
// Reading after writing flushes first; writing after reading re-positions the
// underlying stream at the logical position, so bytes already read are never
// written back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/stream.h"

namespace tarvex {

class TS_BufferStream : public TStream {
 public:
  enum State : uint8_t { Idle = 0, Reading = 1, Writing = 2 };

  TS_BufferStream(TStream* underlying, int bufSize);
  ~TS_BufferStream() override;
  TS_BufferStream(const TS_BufferStream&) = delete;
  TS_BufferStream& operator=(const TS_BufferStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

  virtual bool FillBuffer();
  virtual bool FlushBuffer();
  virtual void PutBack(uint8_t b);

  // Reads one byte; false at the end of the data. The scan of local headers
  // goes through here, so the common case stays inline.
  bool ReadByte(uint8_t& b) {
    if (state_ == Reading && current_ < end_) {
      b = *current_++;
      return true;
    }
    return Read(&b, 1) == 1;
  }

  State GetState() const { return state_; }
  // The descriptor of the file below the buffer; -1 when the stream below is
  // not a file.
  int FileHandle() const;
  std::function<void(TS_BufferStream&)> OnFillBuffer;
  std::function<void(TS_BufferStream&)> OnFlushBuffer;

 protected:
  virtual void DoFillBuffer();
  virtual void DoFlushBuffer();
  void CloseBuffer();  // flushes and, when asked, forces data to disk
  int64_t PendingOffset() const;
  int64_t LogicalPosition();
  // The underlying position, asked of the stream only when it is not known:
  // an archive of many small entries otherwise costs several lseek(2) calls
  // per header.
  int64_t UnderlyingPosition();
  void Advanced(int64_t known, int64_t count);

  TStream* underlying_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint8_t* current_ = nullptr;  // none until first use and after every real seek
  uint8_t* end_ = nullptr;
  int bufSize_;
  State state_ = Idle;
  bool flushOnDestroy_ = false;
  bool written_ = false;
  bool closed_ = false;
  int64_t underlyingPos_ = -1;  // -1: not known
};

// The buffered stream that opens and owns its file.
class TLFNFileStream : public TS_BufferStream {
 public:
  // mode: the file-open mode bits of base/stream.h. flushOnClose forces the
  // data to disk on destruction, but only for a stream opened for writing.
  TLFNFileStream(const std::string& fileName, int bufSize, bool flushOnClose, uint32_t mode);
  // Reads through a stream of another kind (the parts of a cut archive);
  // such a stream has no handle (-1).
  TLFNFileStream(std::unique_ptr<TStream> source, const std::string& name, int bufSize);
  ~TLFNFileStream() override;
  int Handle() const { return file_ ? file_->Handle() : -1; }
  const std::string& FileName() const { return file_ ? file_->FileName() : name_; }

 private:
  std::unique_ptr<TStream> owned_;
  TFileStream* file_ = nullptr;
  std::string name_;
};

}  // namespace tarvex
