// SPDX-License-Identifier: MIT
// The stream interface the engine reads and writes through, with a file
// stream over a POSIX descriptor and a growable memory stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

enum TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// File-open modes: access in bits 0-1, sharing above (sharing is advisory on
// Linux and ignored). fmCreate creates or truncates.
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmShareExclusive = 0x0010;
constexpr uint32_t fmShareDenyWrite = 0x0020;
constexpr uint32_t fmShareDenyNone = 0x0040;
constexpr uint32_t fmCreate = 0xFFFF;

class TStream {
 public:
  virtual ~TStream() = default;
  // Return the number of bytes actually moved; 0 at the end of the data.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  virtual int64_t Size();

  // Whole-or-nothing forms: a short transfer raises EStreamError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (all of it from its start when count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);
};

class THandleStream : public TStream {
 public:
  explicit THandleStream(int fd) : fd_(fd) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  // A regular file's size as fstat(2) gives it, in one call instead of three
  // seeks; other files (a pipe, a device) by seeking.
  int64_t Size() override;
  int Handle() const { return fd_; }

 protected:
  int fd_;
};

class TFileStream : public THandleStream {
 public:
  // Raises EFCreateError for fmCreate, EFOpenError otherwise.
  TFileStream(const std::string& fileName, uint32_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  std::vector<uint8_t>& Data() { return data_; }
  const uint8_t* Memory() const { return data_.data(); }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

}  // namespace tarvex
