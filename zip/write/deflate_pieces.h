// SPDX-License-Identifier: MIT
// A large file's deflate stream made of independent pieces.
//
// A file larger than one piece (kDeflatePieceSize) is cut into pieces of
// that size, each compressed with the 32 KiB before it as its dictionary
// (deflate_piece in zip/codec/deflate.h) and joined in order. Because the
// pieces are fixed, the stream is the same whichever threads compress them,
// one included: an archive's bytes never depend on the thread count. With a
// piece runner the pieces go to its threads while this thread reads ahead
// and writes the finished ones in order; without one this thread compresses
// them itself, one after the other.
//
// Memory: at most kPiecesPerThread pieces per runner thread are read and not
// yet written, each its input (1 MiB and the 32 KiB before it) and its
// output; without a runner, two pieces.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "zip/codec/deflate.h"

namespace tarvex {

// Why 1 MiB: the pieces' joined stream is within a few thousandths of a
// percent of one stream's size for 128 KiB pieces already (each piece only
// starts new blocks and adds an empty stored block of 5 bytes; its matches
// reach back into the dictionary), so the size asks for nothing larger. Each
// piece enters its 32 KiB dictionary into the hash chains again, 3 % of a
// 1 MiB piece's strings; files up to 1 MiB keep the one-stream encoding; and
// a file of 16 MiB still gives every thread several pieces to balance.
constexpr int64_t kDeflatePieceSize = int64_t{1} << 20;
constexpr uint32_t kDeflateDictionarySize = 32768;
constexpr size_t kPiecesPerThread = 3;

// One piece: filled in by the reader, compressed by any thread.
struct TPieceJob {
  std::vector<uint8_t> input;  // the dictionary, then the piece's bytes
  uint32_t dictionary = 0;     // bytes of the input that are the dictionary
  int level = 6;
  bool last = false;

  std::vector<uint8_t> output;
  TDeflateResult result;
  std::exception_ptr error;
  bool done = false;  // guarded by the runner

  // Compresses the piece with the thread's buffers; never throws (the
  // error is kept for the reader).
  void Run(TDeflateBuffers& buffers) noexcept;
};

// Threads that compress pieces, oldest first.
class TPieceRunner {
 public:
  virtual ~TPieceRunner() = default;
  virtual size_t PieceThreads() const = 0;
  virtual void SubmitPiece(TPieceJob& job) = 0;
  // Waits until the job is done, calling tick on this thread now and then
  // (it may throw: a cancel).
  virtual void WaitPiece(TPieceJob& job, const std::function<void()>& tick) = 0;
  virtual bool PieceDone(const TPieceJob& job) = 0;
  // Takes the job back: afterwards no thread refers to it.
  virtual void WithdrawPiece(TPieceJob& job) = 0;
};

class TPieceDeflater {
 public:
  using TRead = std::function<uint32_t(uint8_t* dest, uint32_t max)>;
  using TWrite = std::function<void(const uint8_t* data, size_t count)>;

  // runner may be null: this thread compresses every piece with buffers.
  TPieceDeflater(int level, TDeflateBuffers& buffers, TPieceRunner* runner, TRead read,
                 TWrite write, std::function<void()> tick);
  ~TPieceDeflater();
  TPieceDeflater(const TPieceDeflater&) = delete;
  TPieceDeflater& operator=(const TPieceDeflater&) = delete;

  // Reads the input to its end and writes the whole stream. The result is
  // that of the first piece (its first block classifies the file), with the
  // stream's size.
  TDeflateResult Run();

 private:
  std::unique_ptr<TPieceJob> ReadPiece(const TPieceJob* before);
  void Dispatch(std::unique_ptr<TPieceJob> job);
  void WriteOldest();
  void Write(TPieceJob& job);

  const int level_;
  TDeflateBuffers& buffers_;
  TPieceRunner* const runner_;
  const TRead read_;
  const TWrite write_;
  const std::function<void()> tick_;
  std::deque<std::unique_ptr<TPieceJob>> inFlight_;  // submitted to the runner, in order
  TDeflateResult result_;
  bool first_ = true;
};

}  // namespace tarvex
