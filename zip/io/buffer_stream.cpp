// SPDX-License-Identifier: MIT
#include "zip/io/buffer_stream.h"

#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "base/format.h"
#include "platform/files.h"

namespace tarvex {

TS_BufferStream::TS_BufferStream(TStream* underlying, int bufSize)
    : underlying_(underlying),
      buffer_(new uint8_t[static_cast<size_t>(bufSize)]),
      bufSize_(bufSize) {}

TS_BufferStream::~TS_BufferStream() {
  try {
    CloseBuffer();
  } catch (...) {
    // A destructor must not throw; a failed final flush is lost like any
    // short write at destruction.
  }
}

void TS_BufferStream::CloseBuffer() {
  if (closed_) return;
  closed_ = true;
  if (state_ == Writing) FlushBuffer();
  if (flushOnDestroy_ && written_) {
    if (auto* handle = dynamic_cast<THandleStream*>(underlying_))
      platform::FlushFile(handle->Handle());
  }
}

int64_t TS_BufferStream::PendingOffset() const {
  if (!current_) return 0;
  if (state_ == Reading) return current_ - end_;
  if (state_ == Writing) return current_ - buffer_.get();
  return 0;
}

int64_t TS_BufferStream::UnderlyingPosition() {
  if (underlyingPos_ < 0) underlyingPos_ = underlying_->Seek(0, soCurrent);
  return underlyingPos_;
}

// After a read or write of count bytes from the known position (-1 when it
// failed, or when the position was not known: then it is asked again).
void TS_BufferStream::Advanced(int64_t known, int64_t count) {
  underlyingPos_ = known >= 0 && count >= 0 ? known + count : -1;
}

int64_t TS_BufferStream::LogicalPosition() {
  return UnderlyingPosition() + PendingOffset();
}

bool TS_BufferStream::FillBuffer() {
  const int64_t known = underlyingPos_;
  underlyingPos_ = -1;  // until the read has returned
  int64_t count = underlying_->Read(buffer_.get(), bufSize_);
  Advanced(known, count);
  current_ = buffer_.get();
  end_ = buffer_.get() + std::max<int64_t>(count, 0);
  state_ = count > 0 ? Reading : Idle;
  DoFillBuffer();
  return count > 0;
}

bool TS_BufferStream::FlushBuffer() {
  int64_t pending = current_ ? current_ - buffer_.get() : 0;
  const int64_t known = underlyingPos_;
  underlyingPos_ = -1;  // until the write has returned (it may throw)
  int64_t done = pending > 0 ? underlying_->Write(buffer_.get(), pending) : 0;
  Advanced(known, done);
  current_ = buffer_.get();
  state_ = Idle;
  DoFlushBuffer();
  return done == pending;
}

int TS_BufferStream::FileHandle() const {
  const auto* file = dynamic_cast<const THandleStream*>(underlying_);
  return file ? file->Handle() : -1;
}

void TS_BufferStream::PutBack(uint8_t b) {
  if (!current_ || current_ <= buffer_.get()) throw EStreamError("Putback overflow");
  *--current_ = b;
}

void TS_BufferStream::DoFillBuffer() {
  if (OnFillBuffer) OnFillBuffer(*this);
}

void TS_BufferStream::DoFlushBuffer() {
  if (OnFlushBuffer) OnFlushBuffer(*this);
}

int64_t TS_BufferStream::Read(void* buffer, int64_t count) {
  // Headers and names are read a few bytes at a time from a full buffer.
  if (state_ == Reading && current_ && count > 0 && count <= end_ - current_) {
    std::memcpy(buffer, current_, static_cast<size_t>(count));
    current_ += count;
    return count;
  }
  if (state_ == Writing) {
    FlushBuffer();
    end_ = current_;  // the buffer now holds nothing to read
  } else if (!current_ || state_ == Idle) {
    // Idle never holds bytes to read: after a write that ended exactly on a
    // buffer edge the buffer still holds the written bytes.
    current_ = end_ = buffer_.get();
  }
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (count > 0) {
    if (current_ == end_ && !FillBuffer()) break;
    int64_t n = std::min<int64_t>(count, end_ - current_);
    std::memcpy(out + done, current_, static_cast<size_t>(n));
    current_ += n;
    done += n;
    count -= n;
  }
  return done;
}

int64_t TS_BufferStream::Write(const void* buffer, int64_t count) {
  if (state_ == Reading) {
    underlyingPos_ = underlying_->Seek(LogicalPosition(), soBeginning);
    current_ = buffer_.get();
    end_ = buffer_.get() + bufSize_;
    state_ = Idle;  // the bytes read are gone, even when nothing is written
  } else if (!current_ || state_ == Idle) {
    current_ = buffer_.get();
    end_ = buffer_.get() + bufSize_;
  }
  auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, end_ - current_);
    std::memcpy(current_, in + done, static_cast<size_t>(n));
    current_ += n;
    done += n;
    count -= n;
    if (current_ == end_) {
      state_ = Writing;
      if (!FlushBuffer()) break;
      end_ = buffer_.get() + bufSize_;
    }
  }
  if (current_ != buffer_.get()) state_ = Writing;
  written_ = true;
  return done;
}

int64_t TS_BufferStream::Seek(int64_t offset, int origin) {
  int64_t logical = LogicalPosition();
  int64_t target;
  switch (origin) {
    case soBeginning:
      target = offset;
      break;
    case soCurrent:
      target = logical + offset;
      break;
    case soEnd: {
      int64_t size = std::max(underlying_->Size(), logical);
      target = size - (offset < 0 ? -offset : offset);
      break;
    }
    default:
      throw Exception(Format("Invalid seek origin (%d)", origin));
  }
  if (target == logical) return target;
  if (state_ == Reading && current_ && underlyingPos_ >= 0) {
    // Still inside the bytes read: no need to read them again.
    const int64_t bufferStart = underlyingPos_ - (end_ - buffer_.get());
    if (target >= bufferStart && target <= underlyingPos_) {
      current_ = buffer_.get() + (target - bufferStart);
      return target;
    }
  }
  if (state_ == Writing && !FlushBuffer()) throw Exception("\nSeek error");
  underlyingPos_ = -1;
  underlyingPos_ = underlying_->Seek(target, soBeginning);
  current_ = nullptr;
  state_ = Idle;
  return target;
}

void TS_BufferStream::SetSize(int64_t size) {
  int64_t pos = LogicalPosition();
  if (state_ == Writing) FlushBuffer();
  current_ = nullptr;
  state_ = Idle;
  underlyingPos_ = -1;
  underlying_->SetSize(size);
  underlyingPos_ = underlying_->Seek(std::min(pos, size), soBeginning);
}

int64_t TS_BufferStream::Size() {
  int64_t logical = LogicalPosition();
  return std::max(underlying_->Size(), logical);
}

TLFNFileStream::TLFNFileStream(const std::string& fileName, int bufSize, bool flushOnClose,
                               uint32_t mode)
    : TS_BufferStream(nullptr, bufSize) {
  auto file = std::make_unique<TFileStream>(fileName, mode);
  file_ = file.get();
  owned_ = std::move(file);
  underlying_ = file_;
  flushOnDestroy_ = flushOnClose && (mode == fmCreate || (mode & 3) != 0);
}

TLFNFileStream::TLFNFileStream(std::unique_ptr<TStream> source, const std::string& name,
                               int bufSize)
    : TS_BufferStream(nullptr, bufSize), owned_(std::move(source)), name_(name) {
  underlying_ = owned_.get();
}

TLFNFileStream::~TLFNFileStream() {
  try {
    CloseBuffer();  // while the file still exists
  } catch (...) {
  }
}

}  // namespace tarvex
