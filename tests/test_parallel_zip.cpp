// SPDX-License-Identifier: MIT
// Adding files over several threads. The archive must be the very bytes a
// single thread writes (whatever the method, level or encryption, and when
// entries wait in temporary files because the memory for waiting entries is
// used up); events must come on the caller's thread in archive order with
// the same figures; a cancel must leave the old archive and no temporary
// file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"
#include "zip/codec/deflate.h"
#include "zip/format/zip_errors.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string Words(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  static const char* kWords[] = {"alpha ", "beta ", "gamma ", "delta ", "zip\n", "tarvex "};
  std::string s;
  while (s.size() < size) s += kWords[rng() % 6];
  s.resize(size);
  return s;
}

// Many small files of every kind, an empty one, a few big ones (several
// deflate blocks; one that does not shrink and is stored), a directory.
std::vector<std::string> MakeSources(const TempDir& dir) {
  std::filesystem::create_directories(dir / "src/sub");
  std::vector<std::string> names;
  auto add = [&](const std::string& name, const std::string& data) {
    WriteFile(dir / ("src/" + name), data);
    names.push_back(dir / ("src/" + name));
  };
  add("empty.txt", "");
  for (unsigned i = 0; i < 40; ++i)
    add("small" + std::to_string(i) + (i % 3 ? ".txt" : ".bin"),
        i % 3 ? Words(50 * i + 1, i) : RandomBytes(30 * i + 1, i));
  add("big_text.txt", Words(700000, 99));
  add("big_noise.bin", RandomBytes(300000, 98));
  add("bigger.txt", Words(1500000, 96));  // stored, the writer's own thread takes it
  names.push_back(dir / "src/sub/");
  add("sub/inner.txt", Words(90000, 97));
  return names;
}

struct Settings {
  const char* name;
  int level;
  TWriteMethod method;
  const char* password;
  TEncryption encryption;
  int64_t bufferLimit;  // 0: the default
};

// Draws the same bytes in every run, so that encrypted archives compare.
void FixRandom(TZORAzi& zip) {
  auto counter = std::make_shared<uint8_t>(0);
  zip.RandomSource = [counter](uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = (*counter)++;
  };
}

void Configure(TZORAzi& zip, const Settings& s, const std::string& archive,
               const std::vector<std::string>& files, int threads) {
  zip.SetZipName(archive);
  zip.SetPackLevel(s.level);
  zip.Method = s.method;
  zip.Password = s.password;
  zip.Encryption = s.encryption;
  zip.BufferLimit = s.bufferLimit;
  zip.SetThreads(threads);
  zip.SetStorePaths(true);
  FixRandom(zip);
  for (const std::string& f : files) zip.FilesList().Add(f);
}

std::string Zip(const TempDir& dir, const Settings& s, const std::vector<std::string>& files,
                int threads) {
  const std::string archive = dir / ("out" + std::to_string(threads) + ".zip");
  TZORAzi zip;
  zip.SetRootDir(dir / "src");
  Configure(zip, s, archive, files, threads);
  EXPECT_EQ(zip.CompressFiles(), static_cast<int>(files.size()));
  return ReadFile(archive);
}

class ArchiveBytesDependOnThreadCount : public ::testing::TestWithParam<Settings> {};

TEST_P(ArchiveBytesDependOnThreadCount, NotAtAll) {
  TempDir dir;
  const std::vector<std::string> files = MakeSources(dir);
  const std::string one = Zip(dir, GetParam(), files, 1);
  ASSERT_GT(one.size(), 1000u);
  EXPECT_TRUE(one == Zip(dir, GetParam(), files, 2)) << "2 threads wrote other bytes";
  EXPECT_TRUE(one == Zip(dir, GetParam(), files, 8)) << "8 threads wrote other bytes";
  // And the result reads back.
  TVODIzOra reader;
  reader.SetZipName(dir / "out8.zip");
  reader.Password = GetParam().password;
  EXPECT_EQ(reader.TestEveryEntry(), static_cast<int>(files.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Writer, ArchiveBytesDependOnThreadCount,
    ::testing::Values(
        Settings{"deflate1", 1, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 0},
        Settings{"deflate6", 6, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 0},
        Settings{"deflate9", 9, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 0},
        Settings{"stored", 0, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 0},
        Settings{"bzip2", 6, TWriteMethod::Bzip2, "", TEncryption::ZipCrypto, 0},
        Settings{"zstd", 3, TWriteMethod::Zstd, "", TEncryption::ZipCrypto, 0},
        Settings{"zipcrypto", 6, TWriteMethod::Deflate, "secret", TEncryption::ZipCrypto, 0},
        Settings{"aes256", 6, TWriteMethod::Deflate, "secret", TEncryption::Aes256, 0},
        // One byte of memory: every entry waits in a temporary file.
        Settings{"spilled", 6, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 1},
        Settings{"spilled_aes", 9, TWriteMethod::Deflate, "secret", TEncryption::Aes128, 1},
        // Some entries in memory, the rest spilled part-way.
        Settings{"half_spilled", 6, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 100000}),
    [](const ::testing::TestParamInfo<Settings>& info) { return std::string(info.param.name); });

// What a handler sees of a run, with the thread it was called on.
struct Trace {
  std::vector<std::string> events;
  int lastTotal = -1;
  bool offThread = false;
};

Trace Watch(const TempDir& dir, const std::vector<std::string>& files, int threads) {
  Trace t;
  const auto caller = std::this_thread::get_id();
  TZORAzi zip;
  zip.SetRootDir(dir / "src");
  Configure(zip, Settings{"", 6, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 0},
            dir / ("events" + std::to_string(threads) + ".zip"), files, threads);
  auto check = [&t, caller] { t.offThread |= std::this_thread::get_id() != caller; };
  zip.OnStartZip = [&](TZORAzi&, const std::string& name, TZipHeaderInfo&, bool&) {
    check();
    t.events.push_back("start " + name);
  };
  zip.OnEndZip = [&](TZORAzi&, const std::string& name, int64_t size, int64_t packed,
                     int64_t position) {
    check();
    t.events.push_back("end " + name + " " + std::to_string(size) + " " + std::to_string(packed) +
                       " " + std::to_string(position));
  };
  zip.OnTotalPercentDone = [&](TVODIzOra&, int percent) {
    check();
    EXPECT_GE(percent, t.lastTotal) << "total progress went back";
    t.lastTotal = percent;
  };
  zip.OnFilePercentDone = [&](TVODIzOra&, int) { check(); };
  zip.CompressFiles();
  return t;
}

// Start events may run ahead of end events, but each kind comes in archive
// order, with the figures of a single-threaded run.
std::vector<std::string> OfKind(const std::vector<std::string>& events, const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& e : events)
    if (e.rfind(kind, 0) == 0) out.push_back(e);
  return out;
}

TEST(ParallelZipEvents, ComeOnTheCallersThreadInArchiveOrderWithTheSameFigures) {
  TempDir dir;
  const std::vector<std::string> files = MakeSources(dir);
  const Trace one = Watch(dir, files, 1);
  const Trace eight = Watch(dir, files, 8);
  EXPECT_FALSE(eight.offThread) << "a handler was called on a worker thread";
  EXPECT_EQ(OfKind(one.events, "start"), OfKind(eight.events, "start"));
  EXPECT_EQ(OfKind(one.events, "end"), OfKind(eight.events, "end"));
  EXPECT_EQ(one.lastTotal, 100);
  EXPECT_EQ(eight.lastTotal, 100);
}

// A file that does not shrink is read a second time to be stored; taking its
// bytes off the total would make the total percentage go back.
TEST(ZipProgress, NeverGoesBackWhenAFileIsStoredAfterAll) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src");
  WriteFile(dir / "src/noise.bin", RandomBytes(600000, 4));
  WriteFile(dir / "src/text.txt", Words(600000, 5));
  for (int threads : {1, 2}) {
    const Trace t = Watch(dir, {dir / "src/noise.bin", dir / "src/text.txt"}, threads);
    EXPECT_EQ(t.lastTotal, 100) << threads << " threads";
  }
}

// The second file of the same stored name is a duplicate even while the first
// is still being compressed by a worker (a by-name check that sees only
// entries already written misses it).
TEST(ParallelZipNames, DuplicateOfAnEntryStillBeingCompressedIsSkipped) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  WriteFile(dir / "a/same.txt", Words(500000, 1));
  WriteFile(dir / "b/same.txt", Words(10, 2));
  TZORAzi zip;
  zip.SetZipName(dir / "out.zip");
  zip.SetThreads(4);
  zip.FilesList().Add(dir / "a/same.txt");
  zip.FilesList().Add(dir / "b/same.txt");
  int duplicates = 0;
  zip.OnSkippingFile = [&](TVODIzOra&, TSkipReason reason, const std::string&, int, bool&) {
    duplicates += reason == skFileExists;
  };
  EXPECT_EQ(zip.CompressFiles(), 1);
  EXPECT_EQ(duplicates, 1);
}

// A big file is compressed ahead of its turn, while the writer goes through
// the files before it. What that job read must be the file as it is at its
// turn, and a big file skipped at its turn must leave no trace.
struct EarlyCase {
  const char* name;
  bool replaceBeforeItsTurn;  // the first file's start event puts another file in its place
  bool skipIt;                // the big file's start event skips it
};

class BigFileStartedEarly : public ::testing::TestWithParam<EarlyCase> {};

struct EarlyRun {
  std::string archive;
  std::vector<std::string> started;
  int lastTotal = -1;
};

// Both runs must store the same times.
void WriteFileAt(const std::string& path, const std::string& data, time_t when) {
  WriteFile(path, data);
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

EarlyRun ZipWithBigFileLast(const TempDir& dir, const EarlyCase& c, int threads) {
  constexpr time_t kTime = 1700000000;
  std::filesystem::create_directories(dir / "src");
  std::vector<std::string> files;
  for (unsigned i = 0; i < 30; ++i) {
    files.push_back(dir / ("src/small" + std::to_string(i) + ".txt"));
    WriteFileAt(files.back(), Words(2000 + 100 * i, i), kTime);
  }
  const std::string big = dir / "src/zz_big.txt";  // bigger than a job started early must be
  WriteFileAt(big, Words(5 << 20, 1), kTime);
  files.push_back(big);
  EarlyRun r;
  TZORAzi zip;
  zip.SetRootDir(dir / "src");
  Configure(zip, Settings{"", 1, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 0},
            dir / ("early" + std::to_string(threads) + ".zip"), files, threads);
  zip.OnStartZip = [&](TZORAzi&, const std::string& name, TZipHeaderInfo&, bool& skip) {
    if (r.started.empty() && c.replaceBeforeItsTurn) {
      WriteFileAt(dir / "src/new.txt", Words(5 << 20, 2), kTime + 10);
      std::filesystem::rename(dir / "src/new.txt", big);
    }
    r.started.push_back(name);
    skip = c.skipIt && name == big;
  };
  zip.OnTotalPercentDone = [&r](TVODIzOra&, int percent) {
    EXPECT_GE(percent, r.lastTotal) << "total progress went back";
    r.lastTotal = percent;
  };
  EXPECT_EQ(zip.CompressFiles(), c.skipIt ? 30 : 31);
  r.archive = ReadFile(dir / ("early" + std::to_string(threads) + ".zip"));
  return r;
}

TEST_P(BigFileStartedEarly, GivesTheArchiveOfASingleThread) {
  TempDir dir;
  const EarlyRun one = ZipWithBigFileLast(dir, GetParam(), 1);
  const EarlyRun two = ZipWithBigFileLast(dir, GetParam(), 2);
  EXPECT_TRUE(one.archive == two.archive) << "2 threads wrote other bytes";
  EXPECT_EQ(one.started, two.started);
  EXPECT_LE(two.lastTotal, 100);
}

INSTANTIATE_TEST_SUITE_P(Writer, BigFileStartedEarly,
                         ::testing::Values(EarlyCase{"unchanged", false, false},
                                           EarlyCase{"replaced_before_its_turn", true, false},
                                           EarlyCase{"skipped_at_its_turn", false, true}),
                         [](const ::testing::TestParamInfo<EarlyCase>& info) {
                           return std::string(info.param.name);
                         });

// Names in a directory other than the archive's own.
std::vector<std::string> Listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct CancelCase {
  const char* name;
  int64_t bufferLimit;
  int afterEntries;  // OnEndZip calls before the cancel
};

class ParallelZipCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(ParallelZipCancel, LeavesTheOldArchiveAndNoTemporaryFile) {
  TempDir dir;
  const std::vector<std::string> files = MakeSources(dir);
  std::filesystem::create_directories(dir / "zips");
  const std::string archive = dir / "zips/old.zip";
  {
    TZORAzi first;
    first.SetZipName(archive);
    first.FilesList().Add(files[3]);
    first.CompressFiles();
  }
  const std::string before = ReadFile(archive);
  const std::vector<std::string> listed = Listing(dir / "zips");

  TZORAzi zip;
  zip.SetRootDir(dir / "src");
  Configure(
      zip,
      Settings{"", 9, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, GetParam().bufferLimit},
      archive, files, 2);
  int ended = 0;
  zip.OnEndZip = [&](TZORAzi& z, const std::string&, int64_t, int64_t, int64_t) {
    if (++ended == GetParam().afterEntries) z.Cancel();
  };
  EXPECT_THROW(zip.CompressFiles(), EUserCanceled);
  EXPECT_EQ(ReadFile(archive), before);
  EXPECT_EQ(Listing(dir / "zips"), listed);
  // The component is usable again: the next run is not cancelled.
  zip.FilesList().Add(files[5]);
  EXPECT_EQ(zip.CompressFiles(), 1);
}

INSTANTIATE_TEST_SUITE_P(Writer, ParallelZipCancel,
                         ::testing::Values(CancelCase{"first_entry", 0, 1},
                                           CancelCase{"middle", 0, 20},
                                           CancelCase{"spilled_entries_waiting", 1, 5}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                           return std::string(info.param.name);
                         });

// A large file is deflated in independent pieces of a fixed size, which the
// workers compress while the writer reads ahead and joins them in order: the
// archive must still be the one a single thread writes (which compresses the
// same pieces one after the other), whether the file is alone, among small
// files, larger than a worker takes whole, encrypted, or ends exactly at a
// piece's end; and what it writes must read back under Python's zipfile and
// Info-ZIP's unzip.
struct PiecesCase {
  const char* name;
  int64_t bigSize;
  int smallFiles;  // written before the big file
  int level;
  const char* password;
  TEncryption encryption;
};

class LargeFileInPieces : public ::testing::TestWithParam<PiecesCase> {};

// Text with stretches of noise and copies far back, so that pieces end in
// every kind of block and matches cross the pieces' boundaries.
std::string PiecesContent(int64_t size) {
  std::string s;
  std::mt19937 rng(11);
  while (static_cast<int64_t>(s.size()) < size) {
    if (rng() % 5 == 0)
      s += RandomBytes(1000 + rng() % 40000, rng());
    else if (rng() % 4 == 0 && s.size() > 100000)
      s += s.substr(s.size() - 100000 + rng() % 60000, 1000 + rng() % 30000);
    else
      s += Words(2000 + rng() % 80000, rng());
  }
  s.resize(static_cast<size_t>(size));
  return s;
}

std::vector<std::string> MakePiecesSources(const TempDir& dir, const PiecesCase& c) {
  std::filesystem::create_directories(dir / "src");
  std::vector<std::string> names;
  for (int i = 0; i < c.smallFiles; ++i) {
    names.push_back(dir / ("src/small" + std::to_string(i) + ".txt"));
    WriteFile(names.back(), Words(3000 + 500 * i, i));
  }
  names.push_back(dir / "src/large.bin");
  WriteFile(names.back(), PiecesContent(c.bigSize));
  return names;
}

TEST_P(LargeFileInPieces, SameArchiveForOneTwoFourAndEightThreadsAndPeersReadIt) {
  const PiecesCase& c = GetParam();
  TempDir dir;
  const std::vector<std::string> files = MakePiecesSources(dir, c);
  const Settings settings{c.name, c.level, TWriteMethod::Deflate, c.password, c.encryption, 0};
  const std::string one = Zip(dir, settings, files, 1);
  for (int threads : {2, 4, 8})
    EXPECT_TRUE(one == Zip(dir, settings, files, threads))
        << threads << " threads wrote other bytes";
  TVODIzOra reader;
  reader.SetZipName(dir / "out1.zip");
  reader.Password = c.password;
  EXPECT_EQ(reader.TestEveryEntry(), static_cast<int>(files.size()));
  if (std::string(c.password).empty()) {
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "info = [i for i in z.infolist() if i.filename.endswith('large.bin')][0]\n"
        "data = z.read(info)\n"
        "print(info.compress_type, data == open(sys.argv[2], 'rb').read())\n";
    WriteFile(dir / "check.py", script);
    EXPECT_EQ(testing::Capture("python3 " + testing::Quote(dir / "check.py") + " " +
                               testing::Quote(dir / "out1.zip") + " " +
                               testing::Quote(dir / "src/large.bin")),
              "8 True\n");
  }
  // Info-ZIP's unzip reads no AES.
  if (testing::HaveTool("unzip") && c.encryption != TEncryption::Aes256) {
    const std::string password =
        std::string(c.password).empty() ? "" : " -P " + std::string(c.password);
    EXPECT_EQ(testing::Run("unzip -tqq" + password + " " + testing::Quote(dir / "out1.zip") +
                           " > /dev/null 2>&1"),
              0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writer, LargeFileInPieces,
    ::testing::Values(
        // The run's only file: its pieces go to every worker.
        PiecesCase{"alone", (3 << 20) + 12345, 0, 6, "", TEncryption::ZipCrypto},
        PiecesCase{"alone_level1", (2 << 20) + 7, 0, 1, "", TEncryption::ZipCrypto},
        PiecesCase{"alone_level8", (2 << 20) + 99, 0, 8, "", TEncryption::ZipCrypto},
        // The near-optimal parse keeps state of its own per worker.
        PiecesCase{"alone_level12", (1 << 20) + 300007, 0, 12, "", TEncryption::ZipCrypto},
        // The last piece is a whole one: only the read after it finds the end.
        PiecesCase{"alone_whole_pieces", 4 << 20, 0, 6, "", TEncryption::ZipCrypto},
        // Encrypted as one stream, after the pieces are joined.
        PiecesCase{"alone_traditional", (3 << 20) + 5, 0, 6, "secret", TEncryption::ZipCrypto},
        PiecesCase{"alone_aes", (3 << 20) + 5, 0, 6, "secret", TEncryption::Aes256},
        // Among other files, small enough for one worker to take whole.
        PiecesCase{"among_others_one_worker", (3 << 20) + 1, 12, 6, "", TEncryption::ZipCrypto},
        // Among other files, large enough for the writer to share out.
        PiecesCase{"among_others_shared", (17 << 20) + 3, 12, 1, "", TEncryption::ZipCrypto}),
    [](const ::testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.name); });

// A file of at most one piece keeps the one stream the encoder gives it;
// one byte more and it is deflated in pieces, and still one stream a
// reader inflates.
TEST(LargeFileInPieces, FileOfOnePieceKeepsItsOneStream) {
  TempDir dir;
  const std::string content = PiecesContent((1 << 20) + 1);
  for (size_t size : {size_t{1} << 20, (size_t{1} << 20) + 1}) {
    std::filesystem::create_directories(dir / "src");
    std::filesystem::remove(dir / "out2.zip");
    WriteFile(dir / "src/file.bin", content.substr(0, size));
    const Settings settings{"", 6, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 0};
    Zip(dir, settings, {dir / "src/file.bin"}, 2);
    std::string stream;
    TDeflateBuffers buffers;
    size_t at = 0;
    TDeflateIO io;
    io.ReadInput = [&](uint8_t* dest, uint32_t max) {
      const size_t n = std::min<size_t>(max, size - at);
      std::memcpy(dest, content.data() + at, n);
      at += n;
      return static_cast<uint32_t>(n);
    };
    io.WriteOutput = [&](const uint8_t* p, uint32_t n) {
      stream.append(reinterpret_cast<const char*>(p), n);
    };
    deflate(buffers, 6, io);
    const bool contained = ReadFile(dir / "out2.zip").find(stream) != std::string::npos;
    EXPECT_EQ(contained, size == size_t{1} << 20) << size;
  }
}

// Cancelled while the pieces of a large file are compressed (on the
// workers, or on the writer's own thread with one thread): the old archive
// stays as it was, no temporary file is left, and the next run works.
TEST(LargeFileInPieces, CancelInTheMiddleLeavesTheOldArchive) {
  for (int threads : {1, 2, 4}) {
    TempDir dir;
    const PiecesCase c{"", (6 << 20) + 1, 0, 6, "", TEncryption::ZipCrypto};
    const std::vector<std::string> files = MakePiecesSources(dir, c);
    std::filesystem::create_directories(dir / "zips");
    const std::string archive = dir / "zips/old.zip";
    WriteFile(dir / "src/first.txt", Words(1000, 1));
    {
      TZORAzi first;
      first.SetZipName(archive);
      first.FilesList().Add(dir / "src/first.txt");
      first.CompressFiles();
    }
    const std::string before = ReadFile(archive);
    const std::vector<std::string> listed = Listing(dir / "zips");
    TZORAzi zip;
    zip.SetRootDir(dir / "src");
    Configure(zip, Settings{"", 6, TWriteMethod::Deflate, "", TEncryption::ZipCrypto, 0}, archive,
              files, threads);
    bool cancelled = false;
    zip.OnFilePercentDone = [&cancelled](TVODIzOra& z, int percent) {
      if (percent >= 40 && !cancelled) {
        cancelled = true;
        z.Cancel();
      }
    };
    EXPECT_THROW(zip.CompressFiles(), EUserCanceled) << threads << " threads";
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(ReadFile(archive), before) << threads << " threads";
    EXPECT_EQ(Listing(dir / "zips"), listed) << threads << " threads";
    zip.OnFilePercentDone = nullptr;
    zip.FilesList().Clear();
    zip.FilesList().Add(dir / "src/first.txt");
    EXPECT_EQ(zip.CompressFiles(), 1);
  }
}

}  // namespace
}  // namespace tarvex
