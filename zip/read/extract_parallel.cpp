#include "zip/read/extract_parallel.h"

#include <algorithm>
#include <chrono>

#include "fsutil/pathutil.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/io/pread_stream.h"
#include "zip/read/extract_links.h"

namespace tarvex {

namespace {

constexpr size_t kJobsPerThread = 8;
// How often the run's thread reports progress and looks for a cancel while
// it waits for a worker.
constexpr auto kTick = std::chrono::milliseconds(20);

}  // namespace

// A worker's chain of stages and what it asks of the run: it reads the
// archive through a descriptor of its own, counts progress into the run's
// atomics and stops when the run or the component says so.
class TParallelExtraction::TWorker final : public TStageControl, public TVolumeAccess {
 public:
  TWorker(TParallelExtraction& owner, int archiveFd, TOutputSettings settings)
      : owner_(owner), stream_(archiveFd), decoder_(*this, *this, settings) {
    if (!stream_.Valid()) throw EFatalUnzipError("Cannot open the archive again for a worker");
  }

  void Decode(TJob& job) {
    job_ = &job;
    decoder_.Decode(*job.work);
  }

  void CheckCancel() override {
    if (owner_.stopping_.load(std::memory_order_relaxed) || owner_.zip_.CancelFlag().load())
      throw EUserCanceled("cancelled");
  }
  void Advance(uint64_t entryDone, uint64_t, int count) override {
    job_->entryDone.store(entryDone, std::memory_order_relaxed);
    owner_.produced_.fetch_add(count, std::memory_order_relaxed);
    CheckCancel();
  }
  TStream& Stream() override { return stream_; }
  bool HasVolumes() const override { return false; }
  TStream& NextVolume() override { throw EFatalUnzipError("Premature end of file reached"); }

 private:
  TParallelExtraction& owner_;
  TPreadStream stream_;
  TEntryDecoder decoder_;
  TJob* job_ = nullptr;
};

TParallelExtraction::TParallelExtraction(TExtractRun& run, int threads)
    : run_(run), zip_(run.zip_), window_(kJobsPerThread * static_cast<size_t>(threads)) {
  const TOutputSettings settings{zip_.RetainAttributes, zip_.FlushFilesOnClose};
  const int fd = zip_.archiveStream_->Handle();
  for (int i = 0; i < threads; ++i)
    workers_.push_back(std::make_unique<TWorker>(*this, fd, settings));
  try {
    for (auto& worker : workers_) threads_.emplace_back([this, &worker] { Work(*worker); });
  } catch (...) {
    Stop();
    throw;
  }
  // An entry's output file must not be opened while an entry in flight
  // still writes the same file: those before it are concluded first.
  run_.beforeOutput_ = [this](const std::string& fname) {
    if (inFlight_.count(fname) > 0) ConcludeAll();
  };
}

TParallelExtraction::~TParallelExtraction() {
  run_.beforeOutput_ = nullptr;
  Stop();
  RemoveUnconcluded();
}

void TParallelExtraction::Run() {
  for (int i = 0; i < zip_.EntryCount(); ++i) {
    if (!zip_.DoAll && !zip_.EntryAt(i).Marked) continue;
    zip_.ThrowIfCancelled();
    if (RunsAlone(i)) {
      ConcludeAll();
      run_.ExtractEntry(i);
      continue;
    }
    if (std::unique_ptr<TEntryWork> work = run_.Prepare(i)) Submit(std::move(work));
    while (pending_.size() >= window_) ConcludeOldest();
  }
  ConcludeAll();
}

// A link entry: its check reads the links made before it, and no entry
// after it may make a directory where it goes.
bool TParallelExtraction::RunsAlone(int index) const {
  return !run_.testMode_ && IsLinkEntry(zip_.EntryAt(index));
}

void TParallelExtraction::Submit(std::unique_ptr<TEntryWork> work) {
  auto job = std::make_unique<TJob>();
  job->work = std::move(work);
  if (job->work->output.kind == TEntryOutput::TKind::File) inFlight_.insert(job->work->fname);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job.get());
  }
  pending_.push_back(std::move(job));
  queued_.notify_one();
}

void TParallelExtraction::ConcludeOldest() {
  TJob& job = *pending_.front();
  WaitFor(job);
  // What ended the entry ends the run, where a single thread would have.
  if (job.error) std::rethrow_exception(job.error);
  std::unique_ptr<TJob> done = std::move(pending_.front());
  pending_.pop_front();
  TEntryWork& work = *done->work;
  if (work.output.kind == TEntryOutput::TKind::File) inFlight_.erase(inFlight_.find(work.fname));
  if (run_.Conclude(work)) run_.ExtractEntry(work.index);  // a new password: again
}

void TParallelExtraction::ConcludeAll() {
  while (!pending_.empty()) ConcludeOldest();
  // Everything decoded so far is now the run's own count.
  run_.bytesDone_ += produced_.exchange(0);
}

void TParallelExtraction::WaitFor(TJob& job) {
  for (;;) {
    bool done;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done = finished_.wait_for(lock, kTick, [&job] { return job.done; });
    }
    ReportProgress(&job);
    if (done) return;
  }
}

// The progress events as the single-threaded run raises them: the entry
// whose end comes next, the whole run, the host; then the cancel check.
void TParallelExtraction::ReportProgress(const TJob* oldest) {
  const int64_t done = run_.bytesDone_ + produced_.load(std::memory_order_relaxed);
  if (done != reported_) {
    reported_ = done;
    const uint64_t entryDone = oldest ? oldest->entryDone.load(std::memory_order_relaxed) : 0;
    if (zip_.OnFilePercentDone && entryDone > 0)
      zip_.OnFilePercentDone(
          zip_, PercentDone64(static_cast<int64_t>(entryDone),
                              static_cast<int64_t>(oldest->work->entry.UncompressedSize)));
    if (zip_.OnTotalPercentDone)
      zip_.OnTotalPercentDone(zip_, PercentDone64(done, run_.totalBytes_));
    zip_.Host().Progress(done, run_.totalBytes_);
  }
  zip_.ThrowIfCancelled();
}

void TParallelExtraction::Work(TWorker& worker) {
  for (;;) {
    TJob* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [this] { return stopping_.load() || !queue_.empty(); });
      if (stopping_.load()) return;
      job = queue_.front();
      queue_.pop_front();
    }
    try {
      worker.Decode(*job);
    } catch (...) {
      job->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->done = true;
    }
    finished_.notify_all();
  }
}

void TParallelExtraction::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

// After a cancel or an error: the files of entries not concluded go,
// finished or not; the caller never heard of their end.
void TParallelExtraction::RemoveUnconcluded() {
  for (auto& job : pending_)
    if (job->work->output.kind == TEntryOutput::TKind::File) job->work->output.file.Remove();
  pending_.clear();
}

}  // namespace tarvex
