// Testing and extracting over worker threads.
//
// The run's thread goes through the marked entries in archive order exactly
// as the single-threaded run does and prepares each one (local header,
// destination, OnStartUnZip, the overwrite and password questions, the
// output file); it then hands the entry to the pool. A worker decodes it
// through a chain of stages of its own (TEntryDecoder) that reads the archive
// through its own descriptor with pread, and writes and closes the output
// file. The run's thread concludes the oldest entry once its worker is done
// (the checks become OnEndUnZip, OnBadCRC, ... and the counts) and meanwhile
// raises the progress events and looks for a cancel. So every event and every
// question comes on the run's thread, one at a time, in archive order; at
// most kJobsPerThread entries per thread are between their OnStartUnZip and
// their end. Progress comes in steps of the run's thread's waiting rather
// than per output buffer, and ends at the same totals.
//
// An entry that depends on what came before it runs on the run's thread once
// everything before it is concluded: a link entry (its check reads the links
// the run made, and the directories below it must not be made before it is)
// and an entry whose output file is one that an entry in flight still writes.
//
// Stopping: a cancel, or an error that ends the run, stops every worker at
// its next piece of data; every output file of an entry not concluded is
// removed, so no partial file remains.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "zip/read/extract_run.h"

namespace tarvex {

class TParallelExtraction {
 public:
  TParallelExtraction(TExtractRun& run, int threads);
  ~TParallelExtraction();
  TParallelExtraction(const TParallelExtraction&) = delete;
  TParallelExtraction& operator=(const TParallelExtraction&) = delete;

  // Extracts the marked entries.
  void Run();

 private:
  struct TJob {
    std::unique_ptr<TEntryWork> work;
    std::atomic<uint64_t> entryDone{0};  // decoded bytes of the entry so far
    std::exception_ptr error;
    bool done = false;  // guarded by mutex_
  };
  class TWorker;

  bool RunsAlone(int index) const;
  void Submit(std::unique_ptr<TEntryWork> work);
  void ConcludeOldest();
  void ConcludeAll();
  void WaitFor(TJob& job);
  void ReportProgress(const TJob* oldest);
  void Work(TWorker& worker);
  void Stop();
  void RemoveUnconcluded();

  TExtractRun& run_;
  TVODIzOra& zip_;
  const size_t window_;
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> produced_{0};  // decoded bytes of all jobs
  int64_t reported_ = -1;
  int lastFilePercent_ = -1;
  std::deque<std::unique_ptr<TJob>> pending_;      // archive order; the run's thread only
  std::unordered_multiset<std::string> inFlight_;  // output files of pending jobs
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<TJob*> queue_;
  std::vector<std::unique_ptr<TWorker>> workers_;
  std::vector<std::thread> threads_;
};

}  // namespace tarvex
