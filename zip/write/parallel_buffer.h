// SPDX-License-Identifier: MIT
// Where an entry compressed by a worker waits for its turn to be written.
//
// The writer's parallel run keeps the data of entries that are done but not
// yet written in memory, up to a limit shared by all of them (a budget).
// An entry that does not get its bytes from the budget continues in the
// run's spill file, a temporary file in the archive's directory that all
// entries share: each appends its pieces where the file ends and keeps
// where they lie, so that a thousand waiting entries cost one descriptor.
// The file is unnamed from its creation on (O_TMPFILE, or unlinked right
// after mkstemp where the file system lacks it), so it disappears with its
// descriptor on every path, a cancel or a crash included; the disk space of
// an entry once written goes back at once. An entry's bytes are its memory
// part followed by its pieces in the spill file.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/stream.h"
#include "zip/write/entry_encoder.h"

namespace tarvex {

// Bytes of memory all waiting entries of a run may hold together.
class TBufferBudget {
 public:
  explicit TBufferBudget(int64_t limit) : limit_(limit) {}
  bool Take(int64_t bytes);
  void Give(int64_t bytes) { used_.fetch_sub(bytes); }
  int64_t Used() const { return used_.load(); }

 private:
  const int64_t limit_;
  std::atomic<int64_t> used_{0};
};

// The temporary file that the waiting entries of a run share. Any thread
// may append and read; the file is made on the first append.
class TSpillFile {
 public:
  explicit TSpillFile(std::string directory) : directory_(std::move(directory)) {}
  ~TSpillFile();
  TSpillFile(const TSpillFile&) = delete;
  TSpillFile& operator=(const TSpillFile&) = delete;

  // Writes the bytes at the end of the file and returns where they start.
  int64_t Append(const uint8_t* data, size_t count);
  void Read(int64_t at, uint8_t* data, size_t count);
  // The bytes are no longer needed: their disk space goes back.
  void Drop(int64_t at, int64_t count);
  // Bytes appended and not yet dropped.
  int64_t Waiting() const { return waiting_.load(); }

 private:
  int Descriptor();

  const std::string directory_;
  std::mutex opening_;
  std::atomic<int> fd_{-1};
  std::atomic<int64_t> end_{0};
  std::atomic<int64_t> waiting_{0};
};

class TSpillBuffer : public TEntrySink {
 public:
  TSpillBuffer(TBufferBudget& budget, TSpillFile& spill) : budget_(budget), spill_(spill) {}
  ~TSpillBuffer() override;
  TSpillBuffer(const TSpillBuffer&) = delete;
  TSpillBuffer& operator=(const TSpillBuffer&) = delete;

  void Write(const uint8_t* data, size_t count) override;
  int64_t Size() const override { return static_cast<int64_t>(memory_.size()) + spilled_; }
  void Restart() override;
  // Writes the entry's bytes to out, in order.
  void CopyTo(TStream& out);
  // Gives the memory back and closes the file.
  void Release();
  bool Spilled() const { return spilling_; }

 private:
  bool Keep(const uint8_t* data, size_t count);
  void Spill(const uint8_t* data, size_t count);
  void DropPieces();

  TBufferBudget& budget_;
  TSpillFile& spill_;
  std::vector<uint8_t> memory_;
  int64_t taken_ = 0;  // from the budget: the memory's capacity
  bool spilling_ = false;
  std::vector<std::pair<int64_t, int64_t>> pieces_;  // where in the spill file, how long
  int64_t spilled_ = 0;
};

}  // namespace tarvex
