// Where an entry compressed by a worker waits for its turn to be written.
//
// The writer's parallel run keeps the data of entries that are done but not
// yet written in memory, up to a limit shared by all of them (a budget).
// An entry that does not get its bytes from the budget continues in a
// temporary file in the archive's directory: the file is unnamed from its
// creation on (O_TMPFILE, or unlinked right after mkstemp where the file
// system lacks it), so it disappears with its descriptor on every path, a
// cancel or a crash included. An entry's bytes are its memory part followed
// by its file part.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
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
  int64_t Limit() const { return limit_; }

 private:
  const int64_t limit_;
  std::atomic<int64_t> used_{0};
};

class TSpillBuffer : public TEntrySink {
 public:
  TSpillBuffer(TBufferBudget& budget, std::string directory);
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
  void OpenSpillFile();

  TBufferBudget& budget_;
  const std::string directory_;
  std::vector<uint8_t> memory_;
  int64_t taken_ = 0;  // from the budget: the memory's capacity
  bool spilling_ = false;
  int fd_ = -1;
  int64_t spilled_ = 0;
};

}  // namespace tarvex
