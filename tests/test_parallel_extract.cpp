// SPDX-License-Identifier: MIT
// Extracting and testing over several threads must be indistinguishable from
// one thread: the same files, the same events (progress included) in the
// same order, on the caller's thread. A cancel in the middle of a
// parallel run leaves only files that came out whole and were reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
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

std::string MakeText(size_t size, unsigned seed) {
  static const char* const kWords[] = {"entry ", "thread ", "worker ", "data ", "\n", "run "};
  std::mt19937 random(seed);
  std::string data;
  while (data.size() < size) data += kWords[random() % 6];
  data.resize(size);
  return data;
}

using TTree = std::map<std::string, std::string>;

// Maps each regular file's path under root, in forward-slash form, to its bytes. Folders are not
// recorded, so only file names and contents are compared. A missing root gives an empty map, so a
// run that wrote nothing compares equal to an empty tree.
TTree ReadTree(const std::string& root) {
  TTree files;
  if (!fs::exists(root)) return files;
  for (const auto& f : fs::recursive_directory_iterator(root))
    if (f.is_regular_file())
      files[fs::relative(f.path(), root).generic_string()] = ReadFile(f.path());
  return files;
}

// Sources of every size class: empty, a few bytes, several output buffers,
// more than a window of jobs, in folders.
TTree MakeSources(const std::string& root) {
  // Besides the named files, the loop adds 40 files spread over dir0 to dir2. For example, i = 7
  // is odd, so it gets noise of 1000 + 9000 * 2 = 19000 bytes in dir1/file07.txt, while i = 4 gets
  // 29000 bytes of text.
  TTree files;
  files["empty.txt"] = "";
  files["tiny.txt"] = "tiny\n";
  // The size and seed must stay equal to those in MakeArchive's damage step, which finds this data
  // in the archive by regenerating it.
  files["noise.bin"] = RandomBytes(200000, 3);
  // Half of them noise, so that their data is big enough to be decoded ahead
  // on a worker; the tiny ones the run's thread decodes itself.
  for (int i = 0; i < 40; ++i)
    files[Format("dir%d/file%02d.txt", i % 3, i)] = i % 2
                                                        ? RandomBytes(1000 + 9000 * (i % 5), 10 + i)
                                                        : MakeText(1000 + 7000 * (i % 5), 10 + i);
  files["sub/big.txt"] = MakeText(1500000, 5);
  for (const auto& [name, data] : files) WriteFile(root + "/" + name, data);
  return files;
}

// A level of 0 makes the entries stored. The damage case needs that, because its byte search only
// finds data kept verbatim.
struct ArchiveCase {
  const char* name;
  int level;
  std::string password;
  bool damage;  // one stored entry gets a flipped byte in its data
};

// Packs every file under dir/src recursively, with relative paths, into dir/a.zip, which is
// overwritten on each call.
std::string MakeArchive(const TempDir& dir, const ArchiveCase& c) {
  const std::string archive = dir / "a.zip";
  TZORAzi writer;
  writer.SetZipName(archive);
  writer.SetRootDir(dir / "src");
  writer.SetRelativePaths(true);
  writer.SetPackLevel(c.level);
  writer.Password = c.password;
  writer.Encryption = TEncryption::Aes256;
  writer.FilesList().Add(dir / "src/*");
  writer.Recurse = true;
  writer.CompressFiles();
  // The 64 bytes at offset 1000 of noise.bin appear verbatim only when the entry is stored and not
  // encrypted. XOR with 0x55 changes the byte at that offset plus 10, so that entry's CRC-32 no
  // longer matches.
  if (c.damage) {
    std::string bytes = ReadFile(archive);
    const std::string noise = RandomBytes(200000, 3);
    const size_t at = bytes.find(noise.substr(1000, 64));
    EXPECT_NE(at, std::string::npos);
    bytes[at + 10] = static_cast<char>(bytes[at + 10] ^ 0x55);
    WriteFile(archive, bytes);
  }
  return archive;
}

// Everything a run tells its caller and its host, in order.
struct TRecord {
  // Events are kept as formatted strings so that two runs compare exactly, in order. offThread
  // turns true if any callback ran on a thread other than the one that called Wire.
  std::vector<std::string> events;
  bool offThread = false;
};

// Puts progress into the same list as the callbacks, so the order of progress relative to start
// and end events is compared too.
class TRecordingHost : public THost {
 public:
  explicit TRecordingHost(TRecord& record) : record_(record) {}
  void Progress(int64_t done, int64_t total) override {
    record_.events.push_back(Format("progress %lld of %lld", static_cast<long long>(done),
                                    static_cast<long long>(total)));
  }

 private:
  TRecord& record_;
};

// The caller's thread id is taken here, so Wire must be called on the thread that later runs the
// extraction or test. The lambdas hold r by reference, so the record must outlive zip.
void Wire(TVODIzOra& zip, TRecord& r, const std::string& dest) {
  const std::thread::id caller = std::this_thread::get_id();
  auto here = [&r, caller] {
    if (std::this_thread::get_id() != caller) r.offThread = true;
  };
  // Strips the destination prefix so that runs into different folders report equal names. For
  // example, dest "/t/one/" and "/t/one/dir0/f.txt" give "dir0/f.txt". With an empty dest, every
  // name is kept as is.
  auto rel = [dest](const std::string& name) {
    return name.compare(0, dest.size(), dest) == 0 ? name.substr(dest.size()) : name;
  };
  zip.SetHost(std::make_shared<TRecordingHost>(r));
  zip.OnStartUnZipInfo = [&r, here](TVODIzOra&, int n, int64_t total, bool&) {
    here();
    r.events.push_back(Format("info %d %lld", n, static_cast<long long>(total)));
  };
  zip.OnStartUnZip = [&r, here, rel](TVODIzOra&, int i, std::string& name, bool&) {
    here();
    r.events.push_back(Format("start %d ", i) + rel(name));
  };
  zip.OnEndUnZip = [&r, here, rel](TVODIzOra&, int i, const std::string& name) {
    here();
    r.events.push_back(Format("end %d ", i) + rel(name));
  };
  zip.OnBadCRC = [&r, here](TVODIzOra&, uint32_t calc, uint32_t stored, int i) {
    here();
    r.events.push_back(Format("crc %d %08x %08x", i, calc, stored));
  };
  zip.OnEntryError = [&r, here](TVODIzOra&, int i, const std::string& message) {
    here();
    r.events.push_back(Format("error %d ", i) + message);
  };
  zip.OnSkippingFile = [&r, here, rel](TVODIzOra&, TSkipReason reason, const std::string& name,
                                       int i, bool&) {
    here();
    r.events.push_back(Format("skip %d %d ", static_cast<int>(reason), i) + rel(name));
  };
  zip.OnUnZipComplete = [&r, here](TVODIzOra&, int n) {
    here();
    r.events.push_back(Format("complete %d", n));
  };
  zip.OnTotalPercentDone = [&r, here](TVODIzOra&, int percent) {
    here();
    r.events.push_back(Format("total %d%%", percent));
  };
  zip.OnFilePercentDone = [&r, here](TVODIzOra&, int percent) {
    here();
    r.events.push_back(Format("file %d%%", percent));
  };
}

struct TOutcome {
  TRecord record;
  TTree files;
  int result = 0;
};

// Selects every entry with "*", recreates folders and overwrites existing files. It then records
// the call's result, every event and the written tree.
TOutcome Extract(const std::string& archive, const std::string& dest, int threads,
                 const std::string& password) {
  TOutcome out;
  TVODIzOra zip;
  zip.SetThreads(threads);
  zip.SetZipName(archive);
  zip.SetDestDir(dest);
  zip.RecreateDirs = true;
  zip.OverwriteMode = Always;
  zip.Password = password;
  zip.FilesList().Add("*");
  // The slash is appended so that rel leaves names without a leading separator.
  Wire(zip, out.record, dest + "/");
  out.result = zip.ExtractFiles();
  out.files = ReadTree(dest);
  return out;
}

// Selects every entry after reading the directory, then tests them all through TestEntry(-1). The
// result is 1 when that call returns true and 0 otherwise. No files are written, so files stays
// empty.
TOutcome TestAll(const std::string& archive, int threads, const std::string& password) {
  TOutcome out;
  TVODIzOra zip;
  zip.SetThreads(threads);
  zip.SetZipName(archive);
  zip.Password = password;
  zip.ReadDirectory();
  for (int i = 0; i < zip.EntryCount(); ++i) zip.SetEntrySelected(i, true);
  Wire(zip, out.record, "");
  out.result = zip.TestEntry(-1) ? 1 : 0;
  return out;
}

// The one-thread run is the reference. Only the many-thread run is required to have kept every
// callback on the caller's thread.
void ExpectSame(const TOutcome& one, const TOutcome& many) {
  EXPECT_EQ(many.result, one.result);
  EXPECT_EQ(many.files, one.files);
  EXPECT_EQ(many.record.events, one.record.events);
  EXPECT_FALSE(many.record.offThread);
}

class ParallelExtraction : public ::testing::TestWithParam<ArchiveCase> {};

// Four threads must reproduce the one-thread run. An undamaged archive must restore the sources
// exactly, and the damaged entry must leave no file behind.
TEST_P(ParallelExtraction, GivesTheFilesEventsAndTotalsOfOneThread) {
  TempDir dir;
  const TTree sources = MakeSources(dir / "src");
  const std::string archive = MakeArchive(dir, GetParam());
  const TOutcome one = Extract(archive, dir / "one", 1, GetParam().password);
  const TOutcome many = Extract(archive, dir / "many", 4, GetParam().password);
  ExpectSame(one, many);
  if (!GetParam().damage) {
    EXPECT_EQ(one.files, sources);
  } else {
    EXPECT_EQ(one.files.count("noise.bin"), 0u);  // the damaged entry is not left behind
  }
}

// With damage, the test of all entries must fail, giving 0. Without damage, it must pass, giving
// 1.
TEST_P(ParallelExtraction, TestsWithTheEventsAndTotalsOfOneThread) {
  TempDir dir;
  MakeSources(dir / "src");
  const std::string archive = MakeArchive(dir, GetParam());
  const TOutcome one = TestAll(archive, 1, GetParam().password);
  const TOutcome many = TestAll(archive, 3, GetParam().password);
  ExpectSame(one, many);
  EXPECT_EQ(one.result, GetParam().damage ? 0 : 1);
}

// The lambda names each instance after its case, for example
// Archives/ParallelExtraction.TestsWithTheEventsAndTotalsOfOneThread/aes.
INSTANTIATE_TEST_SUITE_P(Archives, ParallelExtraction,
                         ::testing::Values(ArchiveCase{"stored", 0, "", false},
                                           ArchiveCase{"deflate", 6, "", false},
                                           ArchiveCase{"aes", 6, "secret", false},
                                           ArchiveCase{"damagedEntry", 0, "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries whose output is the same file: the second must not be opened
// while the first is still being written, so the last one wins, whole.
TEST(ParallelExtraction, FlatExtractionOfEqualNamesKeepsTheLastWhole) {
  // RecreateDirs is left unset, so all three same.txt entries go to dest/same.txt. The check below
  // accepts the whole text of any one of them, but never a mix.
  TempDir dir;
  // A big one first and a small one last, so that a second writer opening
  // the file while the first still writes it would show.
  WriteFile(dir / "src/a/same.txt", MakeText(2000000, 1));
  WriteFile(dir / "src/b/same.txt", MakeText(300000, 2));
  WriteFile(dir / "src/c/same.txt", MakeText(1000, 3));
  WriteFile(dir / "src/c/other.txt", MakeText(5000, 4));
  const std::string archive = MakeArchive(dir, ArchiveCase{"deflate", 6, "", false});
  auto flat = [&](const std::string& dest, int threads) {
    TVODIzOra zip;
    zip.SetThreads(threads);
    zip.SetZipName(archive);
    zip.SetDestDir(dest);
    zip.OverwriteMode = Always;
    zip.FilesList().Add("*");
    // Four entries are expected to be counted, the three same.txt entries included.
    EXPECT_EQ(zip.ExtractFiles(), 4);
    return ReadTree(dest);
  };
  const TTree one = flat(dir / "one", 1);
  EXPECT_EQ(flat(dir / "many", 4), one);
  // The two files are same.txt and other.txt.
  ASSERT_EQ(one.size(), 2u);
  const std::string& same = one.at("same.txt");
  EXPECT_TRUE(same == MakeText(2000000, 1) || same == MakeText(300000, 2) ||
              same == MakeText(1000, 3));
}

// ---- Cancel -----------------------------------------------------------------------

// Cancels the run once it has done a quarter of its bytes.
class TCancelAtHost : public THost {
 public:
  // Progress calls Cancel from inside the run, on the caller's thread. Once done reaches total /
  // 4, each later report calls Cancel again. For example, 12 MiB of total reaches this point at 3
  // MiB.
  explicit TCancelAtHost(TVODIzOra& zip) : zip_(zip) {}
  void Progress(int64_t done, int64_t total) override {
    if (done >= total / 4) zip_.Cancel();
  }

 private:
  TVODIzOra& zip_;
};

// There are twelve stored files of 1 MiB each, so the cancel comes about a quarter of the way in.
// Each file left must be byte-exact and named in an OnEndUnZip report. Equal counts mean that
// every reported file is also present.
TEST(ParallelExtraction, CancelLeavesOnlyWholeReportedFiles) {
  TempDir dir;
  TTree sources;
  for (int i = 0; i < 12; ++i) sources[Format("f%02d.bin", i)] = RandomBytes(1 << 20, 50 + i);
  for (const auto& [name, data] : sources) WriteFile(dir / ("src/" + name), data);
  const std::string archive = MakeArchive(dir, ArchiveCase{"stored", 0, "", false});
  TVODIzOra zip;
  zip.SetThreads(3);
  zip.SetZipName(archive);
  zip.SetDestDir(dir / "out");
  zip.FilesList().Add("*");
  zip.SetHost(std::make_shared<TCancelAtHost>(zip));
  std::vector<std::string> ended;
  zip.OnEndUnZip = [&ended](TVODIzOra&, int, const std::string& name) {
    // Only the file name is kept, which matches ReadTree's keys because all the files sit at the
    // root of out.
    ended.push_back(fs::path(name).filename().string());
  };
  EXPECT_THROW(zip.ExtractFiles(), EUserCanceled);
  const TTree left = ReadTree(dir / "out");
  EXPECT_LT(left.size(), sources.size());
  for (const auto& [name, data] : left) {
    SCOPED_TRACE(name);
    EXPECT_EQ(data, sources[name]);
    EXPECT_NE(std::find(ended.begin(), ended.end(), name), ended.end());
  }
  EXPECT_EQ(left.size(), ended.size());
  // The request must not outlive the run that it stopped.
  EXPECT_FALSE(zip.CancelRequested());
}

}  // namespace
}  // namespace tarvex
