// SPDX-License-Identifier: MIT
// Adding files over worker threads: the writer's side of the parallel run.
//
// The caller's thread goes through FilesList in order as a single-threaded
// run does: it opens each file, names its entry and raises OnStartZip (so
// skips, duplicates and the handler's changes happen exactly as they would),
// draws the entry's random bytes, and hands the file to the pool. Between
// two files it writes the oldest entries whose workers are done: local
// header with the final values, the data, OnEndZip. While it waits it
// raises progress and looks at the cancel request. Directory entries wait in
// the same queue; a symbolic link stored as a link is written after
// everything before it.
//
// The writer waits for the oldest entry only when it must: a big file at
// the head of the queue keeps one worker busy while the others go on with
// the thousands of files behind it, which wait, compressed, for their turn.
// Big files are started first, before the run's first file, by name (early
// jobs): the longest work must not come last, when the other workers have
// nothing left to do. At a big file's turn the writer opens it and raises
// its events as for any other; it takes the early job when the file is the
// one the worker read and the settings are those the job used, and else
// compresses the file itself. Runs with a password start nothing early:
// their random bytes are drawn in archive order.
//
// A file of hundreds of megabytes is compressed by the writer itself when
// its turn comes, straight into the archive, while the workers go on with
// the files queued behind it: waiting, it would cost a second write and
// read of all its data (and that much disk space). A large file deflated in
// pieces (deflate_pieces.h) is read and written by the writer too, its
// pieces compressed by the workers ahead of the queued files.
//
// Bounds: at most kJobsPerThread files per thread are open (submitted and
// not done); at most kWaitingPerThread entries per thread are between their
// OnStartZip and their OnEndZip. What the waiting entries hold in memory is
// limited by the buffer budget; the rest waits in the run's spill file
// beside the archive, kSpillLimit bytes at most before the writer stops
// reading ahead; early jobs are started for half that many bytes of files
// at most. A file is compressed by one thread, unless the writer shares
// its pieces out; the pieces in flight are bounded per thread.
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/write/parallel_pool.h"
#include "zip/write/rewrite_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

constexpr size_t kJobsPerThread = 8;
constexpr size_t kWaitingPerThread = 2048;
constexpr int64_t kBudgetPerThread = 4 << 20;
constexpr int64_t kSpillLimit = int64_t{1} << 30;
constexpr int64_t kHugeFile = int64_t{256} << 20;
constexpr int64_t kSplitFile = 16 * kDeflatePieceSize;
constexpr int64_t kBigStoredFile = 1 << 20;
constexpr int64_t kTinyFile = 1 << 10;
constexpr size_t kEarlyJobs = 64;

bool SameEncoding(const TEncodeSettings& a, const TEncodeSettings& b) {
  return a.level == b.level && a.method == b.method && a.store == b.store &&
         a.password == b.password && a.aesStrength == b.aesStrength && a.random == b.random;
}

}  // namespace

class TRewriteRun::TParallelRun {
 public:
  explicit TParallelRun(TRewriteRun& run)
      : zip_(run.zip_),
        run_(run),
        budget_(zip_.BufferLimit > 0 ? zip_.BufferLimit : kBudgetPerThread * zip_.Threads()),
        spill_(SpillDirectory(run.outPath_)),
        openLimit_(kJobsPerThread * static_cast<size_t>(zip_.Threads())),
        waitingLimit_(kWaitingPerThread * static_cast<size_t>(zip_.Threads())),
        pool_(zip_.Threads(), zip_.cancel_, totalRead_) {}

  int Run();
  const std::atomic<int64_t>& WorkerBytes() const { return totalRead_; }
  TEncodePool& Pool() { return pool_; }

 private:
  // An entry between its OnStartZip and its OnEndZip. No job: a directory,
  // or a file the writer compresses itself (source set). An early job
  // keeps the writer's own source too, for the file may have changed.
  struct TPending {
    std::string name;
    std::unique_ptr<TZipHeaderInfo> entry;
    std::unique_ptr<TZipJob> job;
    TSourceFile source;
    TEncodeSettings settings;
  };

  static std::string SpillDirectory(const std::string& outPath) {
    std::string dir = ExtractFilePath(outPath);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir.empty() ? "." : dir;
  }
  void StartEarly();
  std::unique_ptr<TZipJob> TakeEarly(const std::string& name, const TEncodeSettings& settings);
  bool IsStoredLink(const std::string& name) const;
  void Queue(const std::string& name);
  void QueueFile(const std::string& name, std::unique_ptr<TZipHeaderInfo> entry);
  void MakeRoom();
  bool OldestReady();
  void Tick();
  void WriteOldest();
  bool WriteFile(TPending& p);
  bool WriteBigFile(TPending& p);
  bool TooBigToWait(int64_t size, const TEncodeSettings& settings) const;
  bool WriteAtOnce(int64_t size) const;
  void Added(const std::string& name);
  void RaiseProgress(const TZipJob& job);

  TZORAzi& zip_;
  TRewriteRun& run_;
  TBufferBudget budget_;
  TSpillFile spill_;
  const size_t openLimit_;
  const size_t waitingLimit_;
  std::atomic<int64_t> totalRead_{0};
  // Declared before the pool: the pool's threads are joined before the
  // jobs they refer to go away.
  std::deque<TPending> pending_;
  std::unordered_map<std::string, std::unique_ptr<TZipJob>> early_;  // not taken yet
  std::vector<std::unique_ptr<TZipJob>> dropped_;  // early jobs of no use, maybe running
  // Entries of files that could not be read consistently: the run's name set
  // still points at them.
  std::vector<std::unique_ptr<TZipHeaderInfo>> unlisted_;
  TEncodePool pool_;
  int added_ = 0;
  const TZipJob* lastJob_ = nullptr;  // whose percent lastFilePercent_ is
  int lastFilePercent_ = -1;
  int lastTotalPercent_ = -1;
};

int TRewriteRun::ZipFilesInParallel() {
  TParallelRun parallel(*this);
  workerBytes_ = &parallel.WorkerBytes();
  pieceRunner_ = &parallel.Pool();
  try {
    const int added = parallel.Run();
    workerBytes_ = nullptr;
    pieceRunner_ = nullptr;
    return added;
  } catch (...) {
    workerBytes_ = nullptr;
    pieceRunner_ = nullptr;
    throw;
  }
}

int TRewriteRun::TParallelRun::Run() {
  if (zip_.Password.empty()) StartEarly();
  for (int i = 0; i < zip_.FilesList().Count(); ++i) {
    const std::string name = zip_.FilesList()[i];
    if (IsStoredLink(name)) {
      while (!pending_.empty()) WriteOldest();
      auto entry = std::make_unique<TZipHeaderInfo>();
      if (!run_.AddLinkEntry(name, *entry)) continue;
      run_.AppendEntry(std::move(entry));
      Added(name);
      continue;
    }
    Queue(name);
    MakeRoom();
  }
  while (!pending_.empty()) WriteOldest();
  // A cancel asked for in the last file's events still cancels the run.
  zip_.CheckCancel();
  run_.processedBytes_ += totalRead_.load();
  return added_;
}

void TRewriteRun::TParallelRun::StartEarly() {
  int64_t bytes = 0;
  for (const auto& [name, size] : run_.bigSources_) {
    if (early_.size() == kEarlyJobs || bytes + size > kSpillLimit / 2) break;
    TEncodeSettings settings = zip_.EncodeSettingsFor(name);
    if (TooBigToWait(size, settings) || settings.store || early_.count(name)) continue;
    auto job = std::make_unique<TZipJob>(budget_, spill_);
    job->name = name;
    job->size = size;
    job->settings = std::move(settings);
    job->MarkEarly();
    pool_.Submit(*job);
    early_.emplace(name, std::move(job));
    bytes += size;
  }
}

// The early job of the file, if it was started with these settings.
std::unique_ptr<TZipJob> TRewriteRun::TParallelRun::TakeEarly(const std::string& name,
                                                              const TEncodeSettings& settings) {
  auto it = early_.find(name);
  if (it == early_.end()) return nullptr;
  std::unique_ptr<TZipJob> job = std::move(it->second);
  early_.erase(it);
  if (!SameEncoding(job->settings, settings)) {
    dropped_.push_back(std::move(job));
    return nullptr;
  }
  job->Credit(totalRead_);
  return job;
}

bool TRewriteRun::TParallelRun::IsStoredLink(const std::string& name) const {
  struct stat st;
  return zip_.StoreSymLinks && !name.empty() && name.back() != '/' &&
         ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Opens and names the entry now, in archive order; its data comes later.
void TRewriteRun::TParallelRun::Queue(const std::string& name) {
  auto entry = std::make_unique<TZipHeaderInfo>();
  if (!name.empty() && name.back() == '/') {
    if (!run_.NameDirectoryEntry(name, *entry)) return;
    run_.Names().Add(entry.get());
    pending_.push_back(TPending{name, std::move(entry), nullptr, {}, {}});
    return;
  }
  if (!run_.OpenSourceEntry(name, *entry)) return;
  QueueFile(name, std::move(entry));
}

void TRewriteRun::TParallelRun::QueueFile(const std::string& name,
                                          std::unique_ptr<TZipHeaderInfo> entry) {
  TEncodeSettings settings = zip_.EncodeSettingsFor(name);
  if (std::unique_ptr<TZipJob> job = TakeEarly(name, settings)) {
    zip_.StartFileEntry(*entry);
    run_.Names().Add(entry.get());
    pending_.push_back(TPending{name, std::move(entry), std::move(job), std::move(run_.source_),
                                std::move(settings)});
    return;
  }
  if (TooBigToWait(run_.source_.size, settings) || WriteAtOnce(run_.source_.size)) {
    run_.Names().Add(entry.get());
    pending_.push_back(
        TPending{name, std::move(entry), nullptr, std::move(run_.source_), std::move(settings)});
    return;
  }
  auto job = std::make_unique<TZipJob>(budget_, spill_);
  job->source = std::move(run_.source_.stream);
  job->name = name;
  job->size = run_.source_.size;
  job->settings = std::move(settings);
  zip_.StartFileEntry(*entry);
  run_.Names().Add(entry.get());
  TZipJob& queued = *job;
  pending_.push_back(TPending{name, std::move(entry), std::move(job), {}, {}});
  pool_.Submit(queued);
}

// Writes what is ready, then waits until another file may be opened.
void TRewriteRun::TParallelRun::MakeRoom() {
  while (OldestReady()) WriteOldest();
  // Early jobs not taken yet hold spilled bytes too, but nothing here can
  // write them: only entries already queued count against the limits.
  while (!pending_.empty() && (pending_.size() >= waitingLimit_ || spill_.Waiting() > kSpillLimit))
    WriteOldest();
  while (pool_.Unfinished() >= openLimit_) {
    pool_.WaitForRoom(openLimit_, [this] { Tick(); });
    while (OldestReady()) WriteOldest();
  }
}

// A directory, a file the writer compresses itself (the sooner it starts,
// the better), or a job that is done.
bool TRewriteRun::TParallelRun::OldestReady() {
  return !pending_.empty() && (!pending_.front().job || pool_.Done(*pending_.front().job));
}

void TRewriteRun::TParallelRun::Tick() {
  zip_.CheckCancel();
  if (!pending_.empty() && pending_.front().job) RaiseProgress(*pending_.front().job);
}

void TRewriteRun::TParallelRun::WriteOldest() {
  // Files whose workers are done are never waited for, so the wait's own
  // look at the cancel request may not come: look before each one.
  zip_.CheckCancel();
  TPending& p = pending_.front();
  bool written = true;
  if (p.job)
    written = WriteFile(p);
  else if (p.source.stream)
    written = WriteBigFile(p);
  else
    run_.WriteDirectoryEntry(p.name, *p.entry);
  const std::string name = p.name;
  if (written)
    run_.ListNamedEntry(std::move(p.entry));
  else
    unlisted_.push_back(std::move(p.entry));
  pending_.pop_front();
  if (written) Added(name);
}

bool TRewriteRun::TParallelRun::WriteFile(TPending& p) {
  TZipJob& job = *p.job;
  pool_.Wait(job, [this, &job] {
    zip_.CheckCancel();
    RaiseProgress(job);
  });
  if (job.early && (job.error || job.opened != IdentityOf(p.source.stream->Handle()))) {
    dropped_.push_back(std::move(p.job));
    lastJob_ = nullptr;
    return WriteBigFile(p);
  }
  p.source.stream.reset();
  if (job.error) {
    try {
      std::rethrow_exception(job.error);
    } catch (const ESourceChanged&) {
      job.buffer.Release();
      p.job.reset();
      lastJob_ = nullptr;
      run_.DropUnreadable(p.name, -1);
      return false;
    }
  }
  TZipHeaderInfo& entry = *p.entry;
  run_.FinishFileEntry(entry, job.result, job.buffer.Size(), p.name);
  entry.WriteLocal(*run_.out_);
  job.buffer.CopyTo(*run_.out_);
  job.buffer.Release();
  if (job.size > 0) RaiseProgress(job);
  run_.FileEntryWritten(p.name, entry);
  p.job.reset();
  lastJob_ = nullptr;
  return true;
}

// Stored data gains nothing from a worker. A file deflated in pieces is
// written by the writer while the workers compress its pieces, when it is
// large enough to give each of them several, or when it is the run's only
// file; a smaller one among others goes to one worker whole.
bool TRewriteRun::TParallelRun::TooBigToWait(int64_t size, const TEncodeSettings& settings) const {
  if (size > kHugeFile || (settings.store && size > kBigStoredFile)) return true;
  const bool pieces =
      !settings.store && settings.method == TWriteMethod::Deflate && size > kDeflatePieceSize;
  return pieces && (size > kSplitFile || zip_.FilesList().Count() == 1);
}

// A tiny file with nothing before it waiting is written by the writer at
// once: handing it to a worker and back costs more than compressing it
// (adding 65,535 files of a few hundred bytes took half as long again with
// two threads as with one).
bool TRewriteRun::TParallelRun::WriteAtOnce(int64_t size) const {
  return pending_.empty() && size <= kTinyFile;
}

// As a single-threaded run writes it, progress events included.
bool TRewriteRun::TParallelRun::WriteBigFile(TPending& p) {
  run_.source_ = std::move(p.source);
  return run_.WriteOpenedFile(p.name, *p.entry, p.settings);
}

// The file being waited for, and everything all workers have read: the same
// figures a single thread reports, only in fewer, coarser steps.
void TRewriteRun::TParallelRun::RaiseProgress(const TZipJob& job) {
  if (&job != lastJob_) lastFilePercent_ = -1;
  lastJob_ = &job;
  const int file = PercentDone64(job.read.load(), job.size);
  const int64_t done = run_.processedBytes_ + totalRead_.load();
  const int total = PercentDone64(done, run_.totalBytes_);
  zip_.Host().Progress(done, run_.totalBytes_);
  if (zip_.OnFilePercentDone && file != lastFilePercent_) zip_.OnFilePercentDone(zip_, file);
  if (zip_.OnTotalPercentDone && total != lastTotalPercent_) zip_.OnTotalPercentDone(zip_, total);
  lastFilePercent_ = file;
  lastTotalPercent_ = total;
}

void TRewriteRun::TParallelRun::Added(const std::string& name) {
  ++added_;
  if (zip_.Dispose) run_.disposeList_.Add(name);
}

}  // namespace tarvex
