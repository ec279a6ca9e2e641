// SPDX-License-Identifier: MIT
// Testing and extracting with entries decoded, and files made, ahead on
// worker threads.
//
// Decoding (inflate and the other methods, decryption, the CRC-32) depends
// on nothing but the archive and the password; so does making a new file
// whose name no entry before it touches. So workers take the entries behind
// the current one, each through a chain of stages of its own
// (TEntryDecoder) that reads the archive through its own descriptor with
// pread, and through directory descriptors of its own:
//   - a plain file (not a link, not encrypted, of up to kMaxHeld bytes) is
//     made ahead: the worker opens its folder below the destination with
//     the checks every output directory gets (no link followed, nothing
//     created: a missing folder is made on the run's thread in its turn),
//     creates the file as a new name (O_EXCL, O_NOFOLLOW), writes it, gives
//     it its time and mode and closes it, noting the sizes of the pieces;
//   - other entries worth it are decoded into memory.
// Nothing they do is seen from outside but the new files, and a file is
// made ahead only when no entry between the current one and it names the
// same file or a folder at its name: no earlier entry can meet it.
//
// The run's thread goes through the entries exactly as on one thread:
// local header, destination, OnStartUnZip, the overwrite and password
// questions, the output file; then, where its entry was done ahead, it
// takes the file made under the name it chose, or hands the decoded pieces
// on to the sink, with the progress and the cancel check of each piece;
// then the checks become OnEndUnZip, OnBadCRC, ... So events, questions,
// progress and the files on disk are those of one thread, in the same
// order. Whatever a worker could not do (its folder missing, the name
// taken, a failed write) it leaves without a word: the run's thread does
// that entry itself in its turn and reports what it finds, once.
//
// A handler that gives an entry another name than the one it would have
// had (OnStartUnZip, the overwrite question) might name a file made ahead:
// the workers stop, every file made ahead and not yet taken is removed, and
// the run goes on alone. So it does when the run's thread finds the disk
// full: what fills it may be files made ahead, and the write is tried again
// without them.
//
// Entries of less than kMinAhead bytes of data are decoded in memory by the
// run's thread: for them a worker's wake-up costs what it saves.
//
// Bounds: at most kJobsPerThread entries per thread are done ahead; when
// decoding into memory, only entries of up to kMaxHeld bytes, and no more
// than a budget of bytes per thread wait in memory. Bigger entries, links,
// damaged ones and entries decoded with another password than the current
// one are decoded by the run's thread when their turn comes, while the
// workers go on with the entries behind.
//
// Stopping: the destructor (a cancel or an error unwinding) stops every
// worker at its next piece of data, waits for them and removes the files
// made ahead that the run did not reach.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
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
  // The run's thread made the folder rel (and whatever leads to it): files
  // that could not be made ahead for want of it are tried again.
  void FolderMade(const std::string& rel);
  // Stops the workers, removes the files they made that the run has not
  // taken, and lets the run go on alone; false when it had done so before.
  bool Abandon();

 private:
  struct TJob {
    int index = -1;
    std::string password;
    std::unique_ptr<TAheadEntry> entry;  // the worker's input, gone once done
    int64_t held = 0;                    // bytes it counts against the budget
    TDecoded decoded;
    bool usable = false;    // decoded without a doubt; else the run's thread does it
    bool done = false;      // guarded by mutex_
    bool awaited = false;   // guarded by mutex_: the run's thread waits for it
    bool noFolder = false;  // its folder was not there (yet); read once done
    // A file made ahead: where, and the time it gets.
    bool toFile = false;
    std::string fname;
    std::string dirRel;
    std::string leaf;
    int64_t modTime = 0;
  };
  // The names the entries from the current one on take when no handler
  // says otherwise: a file made ahead must not be one of them, nor a
  // folder on their way.
  struct TNamed {
    int index = -1;
    std::string name;  // the file (a folder entry's folder), without a trailing '/'
    std::string dir;   // its folder, with a trailing '/'
  };
  class TWorker;

  bool WorthDecodingAhead(int index) const;
  std::unique_ptr<TJob> FileJob(int index, const std::string& fname);
  void Describe(TJob& job) const;
  void FillAhead(const std::vector<int>& indices, size_t& next);
  void NameUpTo(const std::vector<int>& indices, size_t end);
  void Name(int index, const std::string& fname);
  void Unname(int index);
  bool Taken(const std::string& fname) const;
  std::unique_ptr<TJob> TakeJob(int index);
  void WaitForFront();
  void Work(TWorker& worker);
  void Stop();

  TExtractRun& run_;
  TRunArchive& archive_;
  const size_t window_;
  const size_t batch_;
  const int64_t budget_;
  int64_t held_ = 0;  // declared sizes of the entries ahead; the run's thread only
  std::atomic<bool> stopping_{false};
  std::deque<std::unique_ptr<TJob>> ahead_;  // archive order; the run's thread only
  bool abandoned_ = false;
  // The names of the entries from the current one to the last one looked
  // at; the run's thread only.
  std::deque<TNamed> named_;
  size_t namedUpTo_ = 0;  // in the run's list of indices
  std::multiset<std::string> names_;
  std::multiset<std::string> dirs_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  int awaiting_ = 0;  // guarded by mutex_: awaited jobs not done yet
  std::deque<TJob*> queue_;
  std::vector<std::unique_ptr<TWorker>> workers_;
  std::vector<std::thread> threads_;
};

}  // namespace tarvex
