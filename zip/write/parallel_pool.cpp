// The writer's worker threads (see parallel_pool.h).
#include "zip/write/parallel_pool.h"

#include <chrono>

#include "zip/format/zip_errors.h"

namespace tarvex {

namespace {

// How often a waiting writer raises progress and looks at the cancel
// request: often enough for a progress bar, rarely enough to cost nothing.
constexpr auto kTickInterval = std::chrono::milliseconds(100);

}  // namespace

TEncodePool::TEncodePool(int threads, const std::atomic<bool>& cancel,
                         std::atomic<int64_t>& totalRead)
    : cancel_(cancel), totalRead_(totalRead) {
  threads_.reserve(static_cast<size_t>(threads));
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
    stopping_.store(true);
    queue_.clear();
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
  }
  queued_.notify_one();
}

void TEncodePool::Wait(TZipJob& job, const std::function<void()>& tick) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!job.done) {
    if (finished_.wait_for(lock, kTickInterval, [&job] { return job.done; })) break;
    lock.unlock();
    tick();
    lock.lock();
  }
}

void TEncodePool::Work() {
  TDeflateBuffers buffers;  // each worker its own window and hash chains
  for (;;) {
    TZipJob* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [this] { return stopping_.load() || !queue_.empty(); });
      if (stopping_.load()) return;
      job = queue_.front();
      queue_.pop_front();
    }
    RunJob(*job, buffers);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->done = true;
    }
    finished_.notify_all();
  }
}

void TEncodePool::RunJob(TZipJob& job, TDeflateBuffers& buffers) {
  TEntryEncoder::THooks hooks;
  hooks.Progress = [this, &job](int64_t delta, int64_t) {
    job.read.fetch_add(delta);
    totalRead_.fetch_add(delta);
  };
  hooks.CheckCancel = [this] {
    if (stopping_.load() || cancel_.load()) throw EUserCanceled("User Aborted Operation");
  };
  try {
    TEntryEncoder encoder(*job.source, job.size, job.name, job.settings, buffers, job.buffer,
                          std::move(hooks));
    job.result = encoder.Run();
  } catch (...) {
    job.error = std::current_exception();
  }
  job.source.reset();  // closed as soon as it is read: a run opens only the files in flight
}

}  // namespace tarvex
