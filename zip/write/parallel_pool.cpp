// SPDX-License-Identifier: MIT
// The writer's worker threads (see parallel_pool.h).
#include "zip/write/parallel_pool.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "zip/format/zip_errors.h"

namespace tarvex {

namespace {

// How often a waiting writer raises progress and looks at the cancel
// request: often enough for a progress bar, rarely enough to cost nothing.
constexpr auto kTickInterval = std::chrono::milliseconds(100);

}  // namespace

// On a failed fstat this returns the default identity, whose size of -1 no real file has, so it
// cannot match the file the writer opens; the time is folded into nanoseconds, e.g. 2 s and 5 ns
// gives 2000000005.
TFileIdentity IdentityOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  return {st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The lock keeps this add and Credit from interleaving: otherwise a delta added to read just
// before Credit copies read, but checked against credited_ just after Credit sets it, would reach
// the total twice.
void TZipJob::CountRead(int64_t delta, std::atomic<int64_t>& total) {
  std::lock_guard<std::mutex> lock(counting_);
  read.fetch_add(delta);
  if (credited_) total.fetch_add(delta);
}

// Adds everything read so far at once; later reads reach the total through CountRead, and a second
// call adds nothing.
void TZipJob::Credit(std::atomic<int64_t>& total) {
  std::lock_guard<std::mutex> lock(counting_);
  if (credited_) return;
  credited_ = true;
  total.fetch_add(read.load());
}

TEncodePool::TEncodePool(int threads, const std::atomic<bool>& cancel,
                         std::atomic<int64_t>& totalRead)
    : cancel_(cancel), totalRead_(totalRead) {
  threads_.reserve(static_cast<size_t>(threads));
  // If starting a thread throws, the ones already running are stopped and joined here: the
  // destructor does not run for a constructor that failed, and a joinable std::thread destroyed
  // would end the process.
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    Stop();
    throw;
  }
}

TEncodePool::~TEncodePool() {
  Stop();
}

void TEncodePool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that a worker between its predicate check and its wait cannot miss
    // the notify; jobs dropped from the queues are never marked done.
    stopping_.store(true);
    queue_.clear();
    pieces_.clear();
  }
  queued_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void TEncodePool::Submit(TZipJob& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(&job);
    // Only jobs whose file the writer opened count towards unfinished_; early jobs open their file
    // in the worker and so do not count against WaitForRoom's limit.
    job.holdsFile = job.source != nullptr;
    if (job.holdsFile) ++unfinished_;
  }
  queued_.notify_one();
}

void TEncodePool::Wait(TZipJob& job, const std::function<void()>& tick) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!job.done) {
    // A timeout returns false and leads to a tick, run with the lock released so that workers can
    // still mark jobs done meanwhile.
    if (finished_.wait_for(lock, kTickInterval, [&job] { return job.done; })) break;
    lock.unlock();
    tick();
    lock.lock();
  }
}

bool TEncodePool::Done(const TZipJob& job) {
  std::lock_guard<std::mutex> lock(mutex_);
  return job.done;
}

size_t TEncodePool::Unfinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return unfinished_;
}

void TEncodePool::WaitForRoom(size_t limit, const std::function<void()>& tick) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto room = [this, limit] { return unfinished_ < limit; };
  while (!room()) {
    if (finished_.wait_for(lock, kTickInterval, room)) break;
    lock.unlock();
    tick();
    lock.lock();
  }
}

void TEncodePool::SubmitPiece(TPieceJob& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.push_back(&job);
  }
  queued_.notify_one();
}

void TEncodePool::WaitPiece(TPieceJob& job, const std::function<void()>& tick) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!job.done) {
    if (finished_.wait_for(lock, kTickInterval, [&job] { return job.done; })) break;
    lock.unlock();
    tick();
    lock.lock();
  }
}

bool TEncodePool::PieceDone(const TPieceJob& job) {
  std::lock_guard<std::mutex> lock(mutex_);
  return job.done;
}

// A piece still queued is taken out; one being compressed is waited for.
void TEncodePool::WithdrawPiece(TPieceJob& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = std::find(pieces_.begin(), pieces_.end(), &job);
  if (it != pieces_.end()) {
    pieces_.erase(it);
    return;
  }
  // The worker holds a pointer to the piece, so the caller must not let it go until the worker has
  // set done.
  finished_.wait(lock, [&job] { return job.done; });
}

void TEncodePool::Work() {
  TDeflateBuffers buffers;  // each worker its own window and hash chains
  for (;;) {
    TZipJob* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock,
                   [this] { return stopping_.load() || !queue_.empty() || !pieces_.empty(); });
      // Stopping wins over queued work: the jobs still in the queues are left undone.
      if (stopping_.load()) return;
      // Pieces are taken before file jobs, since the writer is waiting on them in order.
      if (!pieces_.empty()) {
        TPieceJob* piece = pieces_.front();
        pieces_.pop_front();
        lock.unlock();
        piece->Run(buffers);
        lock.lock();
        // finished_ serves every waiter, for file jobs and pieces alike, hence notify_all.
        piece->done = true;
        lock.unlock();
        finished_.notify_all();
        continue;
      }
      job = queue_.front();
      queue_.pop_front();
    }
    RunJob(*job, buffers);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->done = true;
      // Decremented only for a job counted at Submit, so unfinished_ stays in step.
      if (job->holdsFile) --unfinished_;
    }
    finished_.notify_all();
  }
}

void TEncodePool::RunJob(TZipJob& job, TDeflateBuffers& buffers) {
  TEntryEncoder::THooks hooks;
  hooks.Progress = [this, &job](int64_t delta, int64_t) { job.CountRead(delta, totalRead_); };
  // The throw from the encoder's check is caught below and kept in job.error like any other
  // failure.
  hooks.CheckCancel = [this] {
    if (stopping_.load() || cancel_.load()) throw EUserCanceled("User Aborted Operation");
  };
  try {
    if (!job.source) OpenEarly(job);
    TEntryEncoder encoder(*job.source, job.size, job.name, job.settings, buffers, job.buffer,
                          std::move(hooks));
    job.result = encoder.Run();
  } catch (...) {
    job.error = std::current_exception();
  }
  // Reset on success and failure alike.
  job.source.reset();  // closed as soon as it is read: a run opens only the files in flight
}

// The file may have changed since it was gathered: a job that reads other
// bytes than the writer's own look at the file would find is of no use.
void TEncodePool::OpenEarly(TZipJob& job) {
  auto file = std::make_unique<TFileStream>(job.name, fmOpenRead | fmShareDenyNone);
  job.opened = IdentityOf(file->Handle());
  // Only the size is checked here; the identity is kept for the writer to compare with the file it
  // opens at the file's turn.
  if (job.opened.size != job.size) throw EFOpenError("File changed: " + job.name);
  job.source = std::move(file);
}

}  // namespace tarvex
