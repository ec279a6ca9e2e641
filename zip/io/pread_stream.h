// SPDX-License-Identifier: MIT
// A read-only stream over a descriptor that keeps its own position and reads
// with pread(2): several of them over one file (each on a descriptor of its
// own) never move each other's position, so threads may read one archive at
// once. The descriptor is duplicated and owned.
//
// Small reads (local headers, names, the data of small entries) come from a
// window of kWindow bytes read at once: the entries one thread takes lie
// close together, and each would otherwise cost three pread calls. The file
// must not change while the stream reads it, as an archive being extracted
// does not.
#pragma once

#include <cstdint>
#include <memory>

#include "base/stream.h"
#include "platform/beneath.h"

namespace tarvex {

class TPreadStream final : public TStream {
 public:
  // Duplicates fd; Valid() is false when that fails.
  explicit TPreadStream(int fd);
  bool Valid() const { return fd_.Valid(); }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;  // throws: read-only
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;  // throws: read-only
  int64_t Size() override;

 private:
  static constexpr int64_t kWindow = 64 << 10;

  int64_t ReadAt(void* buffer, int64_t count, int64_t at);
  int64_t ReadFromWindow(void* buffer, int64_t count);

  platform::TFd fd_;
  int64_t position_ = 0;
  std::unique_ptr<uint8_t[]> window_;
  int64_t windowStart_ = 0;
  int64_t windowSize_ = 0;
};

}  // namespace tarvex
