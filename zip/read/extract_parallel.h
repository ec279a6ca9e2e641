// SPDX-License-Identifier: MIT
// Testing and extracting with entries decoded ahead on worker threads.
//
// Decoding (inflate and the other methods, decryption, the CRC-32) is what
// takes the time; it depends on nothing but the archive and the password.
// So workers decode the entries behind the current one, each through a
// chain of stages of its own (TEntryDecoder) that reads the archive through
// its own descriptor with pread, into memory: the sizes of the pieces the
// decoder gave, and when extracting the bytes. Nothing they do is seen from
// outside.
//
// The run's thread goes through the entries exactly as on one thread:
// local header, destination, OnStartUnZip, the overwrite and password
// questions, the output file; then, where its entry was decoded ahead with
// the same password, it hands the decoded pieces on to the sink (writing,
// progress, the cancel check per piece) instead of decoding; then the checks
// become OnEndUnZip, OnBadCRC, ... So events, questions, progress and the
// files on disk are those of one thread, in the same order.
//
// Entries of less than kMinAhead bytes of data are decoded by the run's
// thread: for them a worker's wake-up costs what it saves.
//
// Bounds: at most kJobsPerThread entries per thread are decoded ahead; when
// extracting, only entries of up to kMaxHeld bytes, and no more than a budget
// of bytes per thread wait in memory. Bigger entries, links, damaged ones
// and entries decoded with another password than the current one are
// decoded by the run's thread when their turn comes, while the workers go
// on with the entries behind.
//
// Stopping: the destructor (a cancel or an error unwinding) stops every
// worker at its next piece of data and waits for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zip/read/extract_run.h"

namespace tarvex {

struct TAheadEntry;

class TParallelExtraction {
 public:
  TParallelExtraction(TExtractRun& run, int threads);
  ~TParallelExtraction();
  TParallelExtraction(const TParallelExtraction&) = delete;
  TParallelExtraction& operator=(const TParallelExtraction&) = delete;

  // Extracts (tests) the marked entries.
  void Run();

 private:
  struct TJob {
    int index = -1;
    std::string password;
    std::unique_ptr<TAheadEntry> entry;  // the worker's input, gone once done
    int64_t held = 0;                    // bytes it counts against the budget
    TDecoded decoded;
    bool usable = false;  // decoded without a doubt; else the run's thread does it
    bool done = false;    // guarded by mutex_
  };
  class TWorker;

  bool WorthDecodingAhead(int index) const;
  void FillAhead(const std::vector<int>& indices, size_t& next);
  std::unique_ptr<TJob> TakeJob(int index);
  void Work(TWorker& worker);
  void Stop();

  TExtractRun& run_;
  TRunArchive& archive_;
  const size_t window_;
  const int64_t budget_;
  int64_t held_ = 0;  // declared sizes of the entries ahead; the run's thread only
  std::atomic<bool> stopping_{false};
  std::deque<std::unique_ptr<TJob>> ahead_;  // archive order; the run's thread only
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<TJob*> queue_;
  std::vector<std::unique_ptr<TWorker>> workers_;
  std::vector<std::thread> threads_;
};

}  // namespace tarvex
