// SPDX-License-Identifier: MIT
// Components on several threads and a cancel from another thread. Two
// components share nothing, so two archives written and read at the same
// time come out right (this suite runs under ThreadSanitizer in CI); a
// cancel stops extract, test and add within the next 64 KiB of data,
// counted through the host's progress, and leaves neither a partial file
// nor a changed archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/vodizora.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// Text-like data that deflate packs to about a third: long enough runs for
// matches, random enough that every seed gives other bytes.
std::string MakeData(size_t size, unsigned seed) {
  static const char* const kWords[] = {"archive ", "entry ", "volume ", "thread ", "cancel ",
                                       "\n",       "zip ",   "data ",   "host ",   "run "};
  std::mt19937 random(seed);
  std::string data;
  data.reserve(size + 16);
  while (data.size() < size) {
    data += kWords[random() % 10];
    if (random() % 7 == 0) data += static_cast<char>('A' + random() % 26);
  }
  data.resize(size);
  return data;
}

using TTree = std::map<std::string, std::string>;  // relative name -> contents

TTree MakeTree(const std::string& root, unsigned seed) {
  TTree files = {{"big.txt", MakeData(1500000, seed)},
                 {"sub/noise.bin", RandomBytes(300000, seed + 1)},
                 {"sub/small.txt", MakeData(5000, seed + 2)}};
  for (const auto& [name, data] : files) WriteFile(root + "/" + name, data);
  return files;
}

void Compress(TZORAzi& zip, const std::string& archive, const std::string& root, int level,
              const std::string& password) {
  zip.SetZipName(archive);
  zip.SetRootDir(root);
  zip.SetRelativePaths(true);
  zip.SetPackLevel(level);
  zip.Password = password;
  zip.AddDirEntriesOnRecurse = false;  // the tests count files
  zip.FilesList().Add(root + "/*");
  zip.CompressFiles();
}

TTree ReadTree(const std::string& root) {
  TTree files;
  for (const auto& f : fs::recursive_directory_iterator(root))
    if (f.is_regular_file())
      files[fs::relative(f.path(), root).generic_string()] = ReadFile(f.path());
  return files;
}

// Two archives, each written and then extracted on a thread of its own by a
// component of its own, the two threads at the same time. One is
// encrypted, so the ciphers run side by side with the plain coders.
TEST(Threads, TwoComponentsOnTwoThreadsWriteAndExtractTheRightFiles) {
  TempDir dir;
  struct Job {
    std::string name;
    int level = 0;
    std::string password;
    TTree files;
    int extracted = 0;
    std::string error;
  };
  std::vector<Job> jobs(2);
  jobs[0].name = "one";
  jobs[0].level = 6;
  jobs[1].name = "two";
  jobs[1].level = 9;
  jobs[1].password = "secret";
  for (size_t i = 0; i < jobs.size(); ++i)
    jobs[i].files = MakeTree(dir / ("src-" + jobs[i].name), 100 + 10 * static_cast<unsigned>(i));
  auto work = [&dir](Job& job) {
    try {
      const std::string archive = dir / (job.name + ".zip");
      {
        TZORAzi writer;
        Compress(writer, archive, dir / ("src-" + job.name), job.level, job.password);
      }
      TVODIzOra reader;
      reader.SetZipName(archive);
      reader.SetDestDir(dir / ("out-" + job.name));
      reader.RecreateDirs = true;
      reader.Password = job.password;
      reader.FilesList().Add("*");
      job.extracted = reader.ExtractFiles();
    } catch (const Exception& e) {
      job.error = e.Message();
    }
  };
  std::thread first(work, std::ref(jobs[0]));
  std::thread second(work, std::ref(jobs[1]));
  first.join();
  second.join();
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    EXPECT_EQ(job.error, "");
    EXPECT_EQ(job.extracted, 3);
    EXPECT_TRUE(ReadTree(dir / ("out-" + job.name)) == job.files);
  }
}

// Both threads test at once, each with its own component: every entry of
// each archive passes.
TEST(Threads, TwoComponentsTestTheirArchivesAtTheSameTime) {
  TempDir dir;
  for (const char* name : {"a", "b"}) {
    MakeTree(dir / (std::string("src-") + name), name[0]);
    TZORAzi writer;
    Compress(writer, dir / (std::string(name) + ".zip"), dir / (std::string("src-") + name), 6, "");
  }
  int passed[2] = {0, 0};
  auto test = [&dir, &passed](int i) {
    TVODIzOra reader;
    reader.SetZipName(dir / (i == 0 ? "a.zip" : "b.zip"));
    reader.ReadDirectory();
    passed[i] = reader.TestEveryEntry();
  };
  std::thread a(test, 0), b(test, 1);
  a.join();
  b.join();
  EXPECT_EQ(passed[0], 3);
  EXPECT_EQ(passed[1], 3);
}

// ---- Cancel from another thread ------------------------------------------------

// Once the run has done startAt bytes, its host has another thread call
// Cancel() and waits until it has; from then on it counts what the run
// still does. The count is of progress, not of time.
class TCancellingHost : public THost {
 public:
  TCancellingHost(int64_t startAt, std::function<void()> cancel)
      : startAt_(startAt), cancel_(std::move(cancel)), canceller_([this] { Cancel(); }) {}
  ~TCancellingHost() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    canceller_.join();
  }

  void Progress(int64_t done, int64_t) override {
    last_ = done;
    if (asked_ || done < startAt_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    asked_ = true;
    atCancel_ = done;
    changed_.notify_all();
    changed_.wait(lock, [this] { return cancelled_; });
  }

  bool Asked() const { return asked_; }
  // Bytes the run did after the cancel was asked for.
  int64_t After() const { return last_ - atCancel_; }

 private:
  void Cancel() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return asked_ || stop_; });
    if (stop_ && !asked_) return;
    cancel_();
    cancelled_ = true;
    changed_.notify_all();
  }

  const int64_t startAt_;
  std::function<void()> cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false, cancelled_ = false, stop_ = false;
  int64_t atCancel_ = 0, last_ = 0;
  std::thread canceller_;  // last: started once everything it uses exists
};

constexpr int64_t kCancelAt = 1 << 20;
constexpr int64_t kWithin = 64 * 1024;

// An archive of one 4 MiB file of noise, stored, beside a small one.
struct TCancelFixture {
  TempDir dir;
  std::string archive = dir / "a.zip";
  TCancelFixture() {
    WriteFile(dir / "src/small.txt", "small\n");
    WriteFile(dir / "src/big.bin", RandomBytes(4 << 20, 7));
    TZORAzi writer;
    writer.SetZipName(archive);
    writer.SetRootDir(dir / "src");
    writer.SetRelativePaths(true);
    writer.SetPackLevel(0);
    writer.FilesList().Add(dir / "src/small.txt");
    writer.FilesList().Add(dir / "src/big.bin");
    writer.CompressFiles();
  }
  // Every name in the archive's folder, so that a left-over temporary file
  // shows.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(dir.path()))
      names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct CancelCase {
  const char* name;
  // Runs the operation on zip, which has the fixture's archive as its name.
  std::function<void(TZORAzi& zip, TCancelFixture& f)> run;
  // A file the cancelled run must not leave behind (relative to the folder).
  const char* absent;
};

class CancelFromAnotherThread : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelFromAnotherThread, StopsWithin64KiBAndLeavesNoPartialFileNorAChangedArchive) {
  TCancelFixture f;
  const std::string before = ReadFile(f.archive);
  const std::vector<std::string> namesBefore = f.Names();
  TZORAzi zip;
  auto host = std::make_shared<TCancellingHost>(kCancelAt, [&zip] { zip.Cancel(); });
  zip.SetHost(host);
  zip.SetZipName(f.archive);
  bool cancelled = false;
  std::thread run([&] {
    try {
      GetParam().run(zip, f);
    } catch (const EUserCanceled&) {
      cancelled = true;
    }
  });
  run.join();
  EXPECT_TRUE(host->Asked());
  EXPECT_TRUE(cancelled);
  EXPECT_LE(host->After(), kWithin);
  // The request ends with the run it stopped: the next run is not cancelled.
  EXPECT_FALSE(zip.CancelRequested());
  EXPECT_EQ(ReadFile(f.archive), before);
  if (*GetParam().absent) {
    EXPECT_FALSE(fs::exists(f.dir / GetParam().absent));
  }
  std::vector<std::string> names = f.Names();
  std::erase(names, "out");
  std::erase(names, "more.bin");
  EXPECT_EQ(names, namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Runs, CancelFromAnotherThread,
                         ::testing::Values(CancelCase{"extract",
                                                      [](TZORAzi& zip, TCancelFixture& f) {
                                                        zip.SetDestDir(f.dir / "out");
                                                        zip.FilesList().Add("*");
                                                        zip.ExtractFiles();
                                                      },
                                                      "out/big.bin"},
                                           CancelCase{"test",
                                                      [](TZORAzi& zip, TCancelFixture&) {
                                                        zip.ReadDirectory();
                                                        for (int i = 0; i < zip.EntryCount(); ++i)
                                                          zip.SetEntrySelected(i, true);
                                                        zip.TestEntry(-1);
                                                      },
                                                      ""},
                                           CancelCase{"testEvery",
                                                      [](TZORAzi& zip, TCancelFixture&) {
                                                        zip.ReadDirectory();
                                                        zip.TestEveryEntry();
                                                      },
                                                      ""},
                                           CancelCase{"add",
                                                      [](TZORAzi& zip, TCancelFixture& f) {
                                                        WriteFile(f.dir / "more.bin",
                                                                  MakeData(6 << 20, 9));
                                                        zip.SetRootDir(f.dir.path());
                                                        zip.SetRelativePaths(true);
                                                        zip.SetPackLevel(6);
                                                        zip.FilesList().Add(f.dir / "more.bin");
                                                        zip.CompressFiles();
                                                      },
                                                      ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
