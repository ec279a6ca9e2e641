// SPDX-License-Identifier: MIT
#include "zip/read/extract_parallel.h"

#include <algorithm>
#include <chrono>

#include "fsutil/pathutil.h"
#include "zip/format/zip_errors.h"
#include "zip/io/pread_stream.h"
#include "zip/read/extract_links.h"
#include "zip/read/integrity.h"

namespace tarvex {

namespace {

// Enough small files per thread that a worker rarely waits for the run's
// thread to hand it the next one.
constexpr size_t kJobsPerThread = 32;
// The run's thread, waiting for a small file, waits for this many per thread.
constexpr size_t kBatchPerThread = 8;
constexpr int64_t kBudgetPerThread = 4 << 20;
constexpr uint64_t kMaxHeld = 1 << 20;
// Below this much data, handing an entry to a worker (a wake-up, its local
// header read a second time) costs about what decoding it does.
constexpr uint64_t kMinAhead = 16 << 10;
// How often the run's thread looks for a cancel while it waits for a worker.
constexpr auto kTick = std::chrono::milliseconds(20);

}  // namespace

// A worker's chain of stages over a descriptor of its own. It decodes
// without a word to anyone: whatever goes wrong only makes the job unusable,
// and the run's thread then meets it itself, with the events it brings.
class TParallelExtraction::TWorker final : public TStageControl, public TVolumeAccess {
 public:
  TWorker(TParallelExtraction& owner, int archiveFd, bool testMode, TOutputSettings settings)
      : owner_(owner),
        stream_(archiveFd),
        testMode_(testMode),
        decoder_(*this, *this, settings),
        modes_(settings) {
    if (!stream_.Valid()) throw EFatalUnzipError("Cannot open the archive again for a worker");
    modes_.SetUmask(owner.run_.modes_.Umask());
  }

  // Makes the entry's file as a new file and writes it; the job stays
  // unusable when anything stands in the way.
  void Make(TJob& job, TEntryWork& work, bool centralHere, const std::string& charset) {
    std::string damage, localExtra, detail;
    work.dataStart =
        VerifyLocalHeader(stream_, work.entry, centralHere, localExtra, damage, charset);
    if (!damage.empty() || work.dataStart < 0) return;
    if (WorkOutCoding(work, localExtra, detail)) return;
    work.dir = Directory(job.dirRel);
    if (!work.dir) {
      job.noFolder = true;
      return;
    }
    mode_t mode = 0666;
    work.modeSet = modes_.For(work.entry, work.dir, mode);
    if (!work.output.file.CreateNew(work.dir, job.leaf, mode)) return;
    work.output.kind = TEntryOutput::TKind::File;
    work.output.record = true;
    work.output.name = job.fname;
    work.modTime = job.modTime;
    decoder_.Decode(work);  // a file it cannot finish it removes
    TDecoded& d = Found(job, work);
    d.madeFile = true;
    d.kept = work.authentic && DataIsGood(work);
    d.fname = job.fname;
    d.dir = work.dir;
    d.leaf = job.leaf;
    job.usable = true;
  }

  void Decode(TJob& job, TEntryWork& work, bool centralHere, const std::string& charset) {
    std::string damage, localExtra, detail;
    work.dataStart =
        VerifyLocalHeader(stream_, work.entry, centralHere, localExtra, damage, charset);
    if (!damage.empty() || work.dataStart < 0) return;
    if (WorkOutCoding(work, localExtra, detail)) return;
    if (work.entry.IsEncrypted()) {
      SetUpEncryption(work);
      if (!TryPassword(stream_, work, job.password)) return;
    }
    work.output.kind = testMode_ ? TEntryOutput::TKind::Test : TEntryOutput::TKind::Memory;
    work.output.record = true;
    decoder_.Decode(work);
    Found(job, work);
    job.usable = true;
  }

  void CheckCancel() override {
    if (owner_.stopping_.load(std::memory_order_relaxed) || owner_.archive_.CancelFlagSet())
      throw EUserCanceled("cancelled");
  }
  void Advance(uint64_t, uint64_t, int) override { CheckCancel(); }
  TStream& Stream() override { return stream_; }
  bool HasVolumes() const override { return false; }
  TStream& NextVolume() override { throw EFatalUnzipError("Premature end of file reached"); }

 private:
  // What decoding found, into the job.
  static TDecoded& Found(TJob& job, TEntryWork& work) {
    TDecoded& d = job.decoded;
    d.dataStart = work.dataStart;
    d.password = job.password;
    d.completed = work.completed;
    d.authentic = work.authentic;
    d.crc = work.crc;
    d.written = work.written;
    d.failure = work.failure;
    d.pieces = std::move(work.output.pieces);
    d.memory = std::move(work.output.memory);
    return d;
  }

  // The worker's own descriptor of a folder below the destination, opened
  // as the run opens its output folders but never created; null when it is
  // not there (yet).
  std::shared_ptr<platform::TFd> Directory(const std::string& rel) {
    if (dir_ && rel == dirRel_) return dir_;
    platform::TFd fd = platform::OpenDirectoryBeneath(owner_.run_.root_.Get(), rel, false);
    if (!fd.Valid()) return nullptr;
    dirRel_ = rel;
    dir_ = std::make_shared<platform::TFd>(std::move(fd));
    return dir_;
  }

  TParallelExtraction& owner_;
  TPreadStream stream_;
  const bool testMode_;
  TEntryDecoder decoder_;
  TCreationModes modes_;
  std::string dirRel_;
  std::shared_ptr<platform::TFd> dir_;
};

// What a worker needs of an entry, copied on the run's thread.
struct TAheadEntry {
  TEntryWork work;
  bool centralHere = false;
  std::string charset;
};

TParallelExtraction::TParallelExtraction(TExtractRun& run, int threads)
    : run_(run),
      archive_(run.archive_),
      window_(kJobsPerThread * static_cast<size_t>(threads)),
      batch_(kBatchPerThread * static_cast<size_t>(threads)),
      budget_(kBudgetPerThread * threads) {
  const TOutputSettings settings = OutputSettingsOf(run.options_);
  const int fd = archive_.StreamHandle();
  for (int i = 0; i < threads; ++i)
    workers_.push_back(std::make_unique<TWorker>(*this, fd, run_.testMode_, settings));
  try {
    for (auto& worker : workers_) threads_.emplace_back([this, &worker] { Work(*worker); });
  } catch (...) {
    Stop();
    throw;
  }
  run_.parallel_ = this;
}

TParallelExtraction::~TParallelExtraction() {
  Stop();
  for (auto& job : ahead_) DropMadeFile(job->decoded);
  run_.parallel_ = nullptr;
}

bool TParallelExtraction::Abandon() {
  if (abandoned_) return false;
  abandoned_ = true;
  Stop();
  for (auto& job : ahead_) DropMadeFile(job->decoded);
  ahead_.clear();
  held_ = 0;
  queue_.clear();
  return true;
}

void TParallelExtraction::Run() {
  std::vector<int> indices;
  for (int i = 0; i < archive_.EntryCount(); ++i)
    if (run_.options_.doAll || archive_.Entry(i).Marked) indices.push_back(i);
  size_t next = 1;
  for (size_t k = 0; k < indices.size(); ++k) {
    if (next <= k) next = k + 1;
    NameUpTo(indices, k + 1);
    FillAhead(indices, next);
    archive_.ThrowIfCancelled();
    std::unique_ptr<TJob> job = TakeJob(indices[k]);
    run_.ExtractEntry(indices[k], job && job->usable ? &job->decoded : nullptr);
    Unname(indices[k]);
  }
}

// Entries whose data is worth a worker's while and that it can decode
// without the run's thread: not tiny, not damaged, not a directory, and when
// extracting, not a link and small enough to wait in memory.
bool TParallelExtraction::WorthDecodingAhead(int index) const {
  const TZipHeaderInfo& e = archive_.Entry(index);
  if (e.FileName().empty() || e.CompressedSize < kMinAhead || !archive_.DamageOf(e).empty())
    return false;
  return run_.testMode_ || (!IsLinkEntry(e) && e.UncompressedSize <= kMaxHeld);
}

// A job that makes the entry's file ahead, when it may: a plain file of a
// size that may wait, whose name no entry before it takes.
std::unique_ptr<TParallelExtraction::TJob> TParallelExtraction::FileJob(int index,
                                                                        const std::string& fname) {
  const TZipHeaderInfo& e = archive_.Entry(index);
  std::string dirRel;
  if (e.UncompressedSize > kMaxHeld || !run_.MayMakeAhead(e, fname, dirRel) || Taken(fname))
    return nullptr;
  auto job = std::make_unique<TJob>();
  job->toFile = true;
  job->fname = fname;
  job->dirRel = std::move(dirRel);
  job->leaf = ExtractFileName(fname);
  job->modTime = run_.ModTimeOf(e);
  return job;
}

void TParallelExtraction::FillAhead(const std::vector<int>& indices, size_t& next) {
  while (!abandoned_ && next < indices.size() && ahead_.size() < window_) {
    const int index = indices[next];
    std::unique_ptr<TJob> job;
    if (!run_.testMode_ && namedUpTo_ == next) {
      NameUpTo(indices, next);
      const std::string fname = run_.DefaultDestination(archive_.Entry(index));
      job = FileJob(index, fname);
      Name(index, fname);
      namedUpTo_ = next + 1;
    }
    int64_t size = 0;
    if (!job) {
      if (!WorthDecodingAhead(index)) {
        ++next;
        continue;
      }
      const TZipHeaderInfo& e = archive_.Entry(index);
      size = run_.testMode_ ? 0 : static_cast<int64_t>(e.UncompressedSize);
      if (held_ + size > budget_ && !ahead_.empty()) return;
      job = std::make_unique<TJob>();
    }
    job->index = index;
    job->password = run_.password_;
    Describe(*job);
    job->held = size;
    held_ += size;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(job.get());
    }
    ahead_.push_back(std::move(job));
    queued_.notify_one();
    ++next;
  }
}

// What the worker needs of the job's entry.
void TParallelExtraction::Describe(TJob& job) const {
  job.entry = std::make_unique<TAheadEntry>();
  job.entry->work.index = job.index;
  job.entry->work.entry.Assign(archive_.Entry(job.index));
  job.entry->centralHere = archive_.CentralHere();
  job.entry->charset = run_.options_.charset;
}

// The run's thread makes folders in archive order, and the files of a new
// folder were mostly handed out before it was there: they go back to the
// workers, ahead of the rest.
void TParallelExtraction::FolderMade(const std::string& rel) {
  if (abandoned_) return;
  std::vector<TJob*> again;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& job : ahead_) {
      // Folders end in '/': a prefix is a folder on the way to rel.
      if (!job->done || !job->noFolder || rel.compare(0, job->dirRel.size(), job->dirRel) != 0)
        continue;
      job->done = job->noFolder = job->usable = job->awaited = false;
      Describe(*job);
      again.push_back(job.get());
    }
    queue_.insert(queue_.begin(), again.begin(), again.end());
  }
  if (!again.empty()) queued_.notify_all();
}

// Notes the names of the entries up to end (not included) in the run's
// list; only extraction names anything.
void TParallelExtraction::NameUpTo(const std::vector<int>& indices, size_t end) {
  if (run_.testMode_) return;
  for (; namedUpTo_ < end; ++namedUpTo_)
    Name(indices[namedUpTo_], run_.DefaultDestination(archive_.Entry(indices[namedUpTo_])));
}

void TParallelExtraction::Name(int index, const std::string& fname) {
  TNamed named{index, fname, ExtractFilePath(fname)};
  if (!named.name.empty() && named.name.back() == '/') named.name.pop_back();
  names_.insert(named.name);
  dirs_.insert(named.dir);
  named_.push_back(std::move(named));
}

// The entry index is done with: its names stand in nobody's way now.
void TParallelExtraction::Unname(int index) {
  while (!named_.empty() && named_.front().index <= index) {
    names_.erase(names_.find(named_.front().name));
    dirs_.erase(dirs_.find(named_.front().dir));
    named_.pop_front();
  }
}

// Whether an entry noted before would meet a file at fname: it names the
// same file, or a folder at that name or below it.
bool TParallelExtraction::Taken(const std::string& fname) const {
  if (names_.count(fname)) return true;
  const std::string folder = fname + '/';
  auto below = dirs_.lower_bound(folder);
  return below != dirs_.end() && below->compare(0, folder.size(), folder) == 0;
}

// The job that decoded entry index ahead, once its worker is done; null when
// the entry was not decoded ahead.
std::unique_ptr<TParallelExtraction::TJob> TParallelExtraction::TakeJob(int index) {
  if (ahead_.empty() || ahead_.front()->index != index) return nullptr;
  WaitForFront();
  std::unique_ptr<TJob> taken = std::move(ahead_.front());
  ahead_.pop_front();
  held_ -= taken->held;
  return taken;
}

// Waits until the first job ahead is done. Each wait costs the run's thread
// a wake-up, which is most of what a small file costs it: so when it must
// wait for a file, it waits for the files of a batch behind it too, and the
// worker that finishes the last of them wakes it.
void TParallelExtraction::WaitForFront() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ahead_.front()->done) return;
  awaiting_ = 0;
  const size_t batch = ahead_.front()->toFile ? std::min(batch_, ahead_.size()) : 1;
  for (size_t i = 0; i < batch && (i == 0 || ahead_[i]->toFile); ++i) {
    TJob& job = *ahead_[i];
    if (job.done) continue;
    job.awaited = true;
    ++awaiting_;
  }
  while (!finished_.wait_for(lock, kTick, [this] { return awaiting_ == 0; })) {
    lock.unlock();
    archive_.ThrowIfCancelled();
    lock.lock();
  }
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
      if (job->toFile)
        worker.Make(*job, job->entry->work, job->entry->centralHere, job->entry->charset);
      else
        worker.Decode(*job, job->entry->work, job->entry->centralHere, job->entry->charset);
    } catch (...) {
      job->usable = false;
    }
    job->entry.reset();
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->done = true;
      wake = job->awaited && --awaiting_ == 0;
    }
    if (wake) finished_.notify_all();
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

}  // namespace tarvex
