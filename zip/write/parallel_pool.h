// The worker threads of the writer's parallel run.
//
// The caller's thread stays the writer: it opens each file, names its entry
// and raises the events, in archive order, then hands the file to the pool
// as a job. Workers take jobs in the order given and encode each whole file
// into the job's own buffer (parallel_buffer.h) with their own deflate
// buffers; the writer waits for the oldest job, copies it into the archive
// and so on. Jobs share nothing but the buffer budget and two atomic
// counters, so the bytes an entry gets are those a single thread gives it.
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
#include "zip/write/entry_encoder.h"
#include "zip/write/parallel_buffer.h"

namespace tarvex {

// One file to encode. The writer fills in the first part before Submit and
// reads the rest once Wait has returned.
struct TZipJob {
  TZipJob(TBufferBudget& budget, const std::string& spillDirectory)
      : buffer(budget, spillDirectory) {}

  std::unique_ptr<TStream> source;
  std::string name;
  int64_t size = 0;
  TEncodeSettings settings;

  TSpillBuffer buffer;
  TEncodeResult result;
  std::exception_ptr error;      // what ended the job, raised again by the writer
  std::atomic<int64_t> read{0};  // bytes of the source read so far
  bool done = false;             // guarded by the pool's mutex
};

class TEncodePool {
 public:
  // cancel is the component's cancel request; totalRead counts the bytes
  // all jobs have read.
  TEncodePool(int threads, const std::atomic<bool>& cancel, std::atomic<int64_t>& totalRead);
  ~TEncodePool();
  TEncodePool(const TEncodePool&) = delete;
  TEncodePool& operator=(const TEncodePool&) = delete;

  void Submit(TZipJob& job);
  // Waits until the job is done, calling tick on this thread about every
  // interval meanwhile (progress and the cancel check).
  void Wait(TZipJob& job, const std::function<void()>& tick);

 private:
  void Stop();
  void Work();
  void RunJob(TZipJob& job, TDeflateBuffers& buffers);

  const std::atomic<bool>& cancel_;
  std::atomic<int64_t>& totalRead_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<TZipJob*> queue_;
  std::vector<std::thread> threads_;
};

}  // namespace tarvex
