// SPDX-License-Identifier: MIT
// The worker threads of the writer's parallel run.
//
// The caller's thread stays the writer: it opens each file, names its entry
// and raises the events, in archive order, then hands the file to the pool
// as a job. Workers take jobs in the order given and encode each whole file
// into the job's own buffer (parallel_buffer.h) with their own deflate
// buffers; the writer copies each finished job into the archive in order,
// waiting for the oldest when it must. Jobs share nothing but the buffer budget and two atomic
// counters, so the bytes an entry gets are those a single thread gives it.
//
// The pool's threads also compress the pieces of a large file that the
// writer reads itself (deflate_pieces.h): a piece goes before every file
// job, for the writer waits for the pieces in order while the file jobs
// behind it can wait.
//
// Stopping: the pool's destructor (a failed or cancelled run unwinding)
// drops the jobs not started and ends running ones at their next write,
// then joins every thread before the jobs it referred to go away.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/stream.h"
#include "zip/write/deflate_pieces.h"
#include "zip/write/entry_encoder.h"
#include "zip/write/parallel_buffer.h"

namespace tarvex {

// Which file a worker read: an early job's file must be the one the
// writer opens at its turn.
struct TFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modified = 0;  // nanoseconds
  bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity IdentityOf(int fd);

// One file to encode. The writer fills in the first part before Submit and
// reads the rest once Wait has returned.
//
// An early job is started before its file's turn, by name: the worker opens
// the file itself (source empty) and notes which file it read. Its bytes
// count towards the run's progress only once the writer takes it at the
// file's turn (Credit), for a file skipped then is not part of the run.
struct TZipJob {
  TZipJob(TBufferBudget& budget, TSpillFile& spill) : buffer(budget, spill) {}

  std::unique_ptr<TStream> source;
  std::string name;
  int64_t size = 0;
  TEncodeSettings settings;
  bool early = false;
  void MarkEarly() {
    early = true;
    credited_ = false;
  }

  TSpillBuffer buffer;
  TEncodeResult result;
  TFileIdentity opened;          // an early job: the file the worker read
  std::exception_ptr error;      // what ended the job, raised again by the writer
  std::atomic<int64_t> read{0};  // bytes of the source read so far
  bool done = false;             // guarded by the pool's mutex
  bool holdsFile = false;        // guarded by the pool's mutex: submitted with its source open

  void CountRead(int64_t delta, std::atomic<int64_t>& total);
  void Credit(std::atomic<int64_t>& total);

 private:
  std::mutex counting_;
  bool credited_ = true;  // guarded by counting_
};

class TEncodePool : public TPieceRunner {
 public:
  // cancel is the component's cancel request; totalRead counts the bytes
  // all jobs have read.
  TEncodePool(int threads, const std::atomic<bool>& cancel, std::atomic<int64_t>& totalRead);
  ~TEncodePool() override;
  TEncodePool(const TEncodePool&) = delete;
  TEncodePool& operator=(const TEncodePool&) = delete;

  void Submit(TZipJob& job);
  // Waits until the job is done, calling tick on this thread about every
  // interval meanwhile (progress and the cancel check).
  void Wait(TZipJob& job, const std::function<void()>& tick);
  bool Done(const TZipJob& job);
  // Jobs submitted with their source file open and not done.
  size_t Unfinished();
  // Waits until fewer than limit jobs are unfinished, ticking like Wait.
  void WaitForRoom(size_t limit, const std::function<void()>& tick);

  size_t PieceThreads() const override { return threads_.size(); }
  void SubmitPiece(TPieceJob& job) override;
  void WaitPiece(TPieceJob& job, const std::function<void()>& tick) override;
  bool PieceDone(const TPieceJob& job) override;
  void WithdrawPiece(TPieceJob& job) override;

 private:
  void Stop();
  void Work();
  void RunJob(TZipJob& job, TDeflateBuffers& buffers);
  static void OpenEarly(TZipJob& job);

  const std::atomic<bool>& cancel_;
  std::atomic<int64_t>& totalRead_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<TZipJob*> queue_;
  std::deque<TPieceJob*> pieces_;
  size_t unfinished_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace tarvex
