// SPDX-License-Identifier: MIT
// Tests of extraction under attack and under stress: a cancel (from a
// handler, before the run, or Ctrl-C at the command line) stops the run and
// leaves no partial file; nothing is written through a symbolic link below
// the destination or into a FIFO; a full disk or another write error ends the
// run with the file's name and the system's reason, never as success; names
// 32,000 directories deep take bounded memory; control characters in names
// never reach the terminal raw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/random_bytes.h"
#include "tests/support/small_disk.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "tests/support/writer_files.h"
#include "zip/format/zip_errors.h"
#include "zip/vodizora.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::CliProcess;
using testing::CliStatus;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::RandomBytes;
using testing::ReadFile;
using testing::SmallDisk;
using testing::TempDir;
using testing::WriteFile;

// Stored archives with any name bytes (tests/support/stored_zip.h).
using StoredEntry = testing::TStoredEntry;
using testing::StoredZip;

std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_directory()) found.push_back(it->path().string());
  return found;
}

// ---- Cancel ----

class ExtractCancel : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(
        dir / "big.zip",
        StoredZip({{"first.txt", "one"}, {"big.bin", RandomBytes(300000, 5)}, {"z.txt", "z"}}));
  }
  void Prepare(TVODIzOra& zip) {
    zip.SetZipName(dir / "big.zip");
    zip.SetDestDir(dir / "out");
    zip.DoAll = true;
    zip.DoProcessMessages = false;  // nobody pumps messages: the cancel must still be seen
  }
  TempDir dir;
};

TEST_F(ExtractCancel, CancelWithoutMessagePumpingStopsTheRunAndRemovesThePartialFile) {
  TVODIzOra zip;
  Prepare(zip);
  int current = -1;
  zip.OnStartUnZip = [&current](TVODIzOra&, int index, std::string&, bool&) { current = index; };
  zip.OnFilePercentDone = [&current](TVODIzOra& z, int) {
    if (current == 1) z.Cancel();  // during big.bin's first piece
  };
  int ended = 0;
  zip.OnEndUnZip = [&ended](TVODIzOra&, int, const std::string&) { ++ended; };
  EXPECT_THROW(zip.ExtractFiles(), EUserCanceled);
  EXPECT_EQ(ended, 1);  // first.txt only
  EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{dir / "out/first.txt"});
  // The request ended with its run: the next one goes through.
  zip.OnFilePercentDone = nullptr;
  EXPECT_EQ(zip.ExtractFiles(), 3);
  EXPECT_EQ(ReadFile(dir / "out/big.bin"), RandomBytes(300000, 5));
}

TEST_F(ExtractCancel, CancelArrivingJustBeforeTheRunStillStopsIt) {
  struct Case {
    const char* what;
    bool testing;
  } cases[] = {{"extract", false}, {"test", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVODIzOra zip;
    Prepare(zip);
    zip.ReadDirectory();
    for (int i = 0; i < zip.EntryCount(); ++i) zip.SetEntrySelected(i, c.testing);
    zip.Cancel();
    if (c.testing)
      EXPECT_THROW(zip.TestEntry(-1), EUserCanceled);
    else
      EXPECT_THROW(zip.ExtractFiles(), EUserCanceled);
    EXPECT_TRUE(FilesBelow(dir / "out").empty());
    EXPECT_FALSE(zip.CancelRequested());
  }
}

TEST_F(ExtractCancel, WriterCancelWithoutMessagePumpingLeavesNoArchive) {
  WriteFile(dir / "src/a.bin", RandomBytes(200000, 3));
  TZORAzi zip;
  zip.DoProcessMessages = false;
  zip.SetZipName(dir / "new.zip");
  zip.FilesList().Add(dir / "src/a.bin");
  zip.Cancel();  // before the run, as a Ctrl-C may come
  EXPECT_THROW(zip.CompressFiles(), EUserCanceled);
  EXPECT_FALSE(fs::exists(dir / "new.zip"));
  EXPECT_FALSE(zip.CancelRequested());
}

// An archive whose one entry inflates to 1 GiB of zeros: slow enough to be
// interrupted while it is written.
std::string MakeSlowArchive(const TempDir& dir) {
  WriteFile(dir / "make.py",
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
            "    with z.open('big.bin', 'w') as f:\n"
            "        chunk = bytes(1 << 24)\n"
            "        for i in range(64):\n"
            "            f.write(chunk)\n");
  std::string path = dir / "slow.zip";
  EXPECT_EQ(testing::Run("python3 " + Quote(dir / "make.py") + " " + Quote(path)), 0);
  return path;
}

// Whether process pid has the archive open and has read from it: a test of
// 1 GiB of zeros takes well under a second now, so a fixed wait would let it
// finish before the signal comes.
bool ArchiveReadStarted(pid_t pid, const std::string& archive) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator(proc + "/fd", ec)) {
    std::error_code linkError;
    if (fs::read_symlink(fd.path(), linkError) != fs::path(archive)) continue;
    std::string info = ReadFile(proc + "/fdinfo/" + fd.path().filename().string());
    size_t pos = info.find("pos:");
    if (pos != std::string::npos && std::strtoll(info.c_str() + pos + 4, nullptr, 10) > 0)
      return true;
  }
  return false;
}

TEST(CliInterrupt, CtrlCDuringExtractLeavesNoPartialFileAndExits80AsUnzip) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  std::string archive = MakeSlowArchive(dir);
  struct Case {
    const char* what;
    int signal;
    const char* command;
  } cases[] = {{"SIGINT extract", SIGINT, "extract"},
               {"SIGTERM extract", SIGTERM, "extract"},
               {"SIGINT test", SIGINT, "test"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = dir / (std::string("out-") + std::to_string(&c - cases));
    std::string target = out + "/big.bin";
    std::vector<std::string> args = {c.command, archive};
    if (std::string(c.command) == "extract") args.insert(args.end(), {"-d", out});
    CliProcess run(args);
    ASSERT_TRUE(run.Started());
    bool running = run.WaitUntil([&] {
      if (std::string(c.command) == "extract") {
        std::error_code ec;
        return fs::file_size(target, ec) > 0 && !ec;
      }
      return ArchiveReadStarted(run.pid(), archive);
    });
    ASSERT_TRUE(running) << "the run ended before it could be interrupted";
    run.Signal(c.signal);
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(status), 80);
    EXPECT_FALSE(fs::exists(target)) << "a partial file was left under its final name";
  }
}

TEST(CliInterrupt, CtrlCDuringAddExits9AsZipAndLeavesNoArchive) {
  TempDir dir;
  {
    // A sparse file: 1 GiB to deflate at no cost in disk space.
    int fd = ::open((dir / "huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1LL << 30), 0);
    ::close(fd);
  }
  CliProcess add({"add", dir / "new.zip", dir / "huge.bin"});
  ASSERT_TRUE(add.Started());
  // Interrupted while it writes: its temporary file is there.
  ASSERT_TRUE(add.WaitUntil([&] { return testing::HasTemporaryFile(dir.path()); }))
      << "the run ended before it could be interrupted";
  add.Signal(SIGINT);
  const int status = add.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 9);
  EXPECT_FALSE(fs::exists(dir / "new.zip"));
}

// ---- Links and special files in the destination ----

TEST(ExtractLinks, SymlinkAlreadyInTheDestinationIsNeverWrittenThrough) {
  struct Case {
    const char* what;
    const char* link;  // made in the destination, pointing to the outside directory
    std::vector<StoredEntry> entries;
  } cases[] = {
      {"first component", "sub", {{"sub/x.txt", "evil"}}},
      {"deeper component", "a/sub", {{"a/sub/x.txt", "evil"}}},
      {"directory entry then file", "sub", {{"sub/", ""}, {"sub/deeper/x.txt", "evil"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (TUZOverwriteMode mode : {Never, Always}) {
      TempDir dir;
      fs::create_directories(dir / "outside");
      fs::create_directories(fs::path(dir / (std::string("dest/") + c.link)).parent_path());
      fs::create_directory_symlink(dir / "outside", dir / (std::string("dest/") + c.link));
      WriteFile(dir / "evil.zip", StoredZip(c.entries));
      TVODIzOra zip;
      std::vector<std::string> errors;
      zip.OnSkippingFile = [&errors](TVODIzOra& z, TSkipReason r, const std::string&, int, bool&) {
        if (r == skCreateFailed) errors.push_back(z.SkipDetail());
      };
      zip.SetZipName(dir / "evil.zip");
      zip.SetDestDir(dir / "dest");
      zip.RecreateDirs = true;
      zip.DoAll = true;
      zip.OverwriteMode = mode;
      EXPECT_EQ(zip.ExtractFiles(), 0);
      EXPECT_TRUE(FilesBelow(dir / "outside").empty()) << "written through the link";
      EXPECT_TRUE(fs::is_symlink(dir / (std::string("dest/") + c.link)));
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors.back(), std::strerror(ELOOP));
    }
  }
}

TEST(ExtractLinks, CannotCreateGivesTheNameAndTheSystemError) {
  TempDir dir;
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "dest");
  fs::create_directory_symlink(dir / "outside", dir / "dest/sub");
  WriteFile(dir / "evil.zip", StoredZip({{"sub/x.txt", "evil"}, {"ok.txt", "fine"}}));
  std::string out;
  EXPECT_EQ(CliStatus("extract " + Quote(dir / "evil.zip") + " -d " + Quote(dir / "dest"), out), 1);
  EXPECT_NE(out.find("cannot create " + dir / "dest/sub/x.txt: " + std::strerror(ELOOP)),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFile(dir / "dest/ok.txt"), "fine");
  EXPECT_TRUE(FilesBelow(dir / "outside").empty());
}

TEST(ExtractSpecial, FifoInTheDestinationNeverBlocksAndIsNeverWrittenTo) {
  struct Case {
    const char* overwrite;
    int status;
    bool replaced;
  } cases[] = {{"always", 0, true}, {"never", 0, false}};  // a file left alone is no error
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overwrite);
    TempDir dir;
    fs::create_directories(dir / "dest");
    ASSERT_EQ(::mkfifo((dir / "dest/f.txt").c_str(), 0644), 0);
    WriteFile(dir / "f.zip", StoredZip({{"f.txt", "data"}}));
    std::string out;
    // timeout: a regression blocks for ever in open(2)
    int status = -1;
    out = Capture("timeout 60 " + Quote(kCli) + " extract " + Quote(dir / "f.zip") + " -d " +
                      Quote(dir / "dest") + " --overwrite " + c.overwrite + " 2>&1",
                  &status);
    EXPECT_EQ(status, c.status) << out;
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "dest/f.txt").c_str(), &st), 0);
    EXPECT_EQ(S_ISREG(st.st_mode), c.replaced);
    EXPECT_EQ(S_ISFIFO(st.st_mode), !c.replaced);
    if (c.replaced) {
      EXPECT_EQ(ReadFile(dir / "dest/f.txt"), "data");
    }
  }
}

// ---- Write errors ----

// A small file system: tmpfs when the tests run as root (CI does).
TEST(ExtractWriteErrors, FullDiskEndsTheRunWithNotEnoughRoomAndRemovesThePartialFile) {
  TempDir dir;
  SmallDisk disk(dir / "small");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a 1 MiB tmpfs";
  // 1,051,576 bytes do not fit in 1 MiB; the last, short write is the one that fails.
  WriteFile(dir / "full.zip",
            StoredZip({{"a.txt", "small"}, {"big.bin", RandomBytes(1051576, 9)}, {"z.txt", "z"}}));
  {
    TVODIzOra zip;
    zip.SetZipName(dir / "full.zip");
    zip.SetDestDir(dir / "small");
    zip.DoAll = true;
    try {
      zip.ExtractFiles();
      ADD_FAILURE() << "a full disk passed for success";
    } catch (const ENotEnoughRoom& e) {
      EXPECT_NE(e.Message().find("not enough room"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("big.bin"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(fs::exists(dir / "small/big.bin"));
    EXPECT_FALSE(fs::exists(dir / "small/z.txt"));  // the run ended there
  }
  fs::remove(dir / "small/a.txt");
  std::string out;
  EXPECT_EQ(CliStatus("extract " + Quote(dir / "full.zip") + " -d " + Quote(dir / "small"), out),
            50);
  EXPECT_NE(out.find("not enough room to write " + dir / "small/big.bin: " + std::strerror(ENOSPC)),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("extracted"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir / "small/big.bin"));
}

TEST(ExtractWriteErrors, WriteErrorWhileInflatingNamesTheFileAndIsNoCrcError) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  WriteFile(dir / "make.py",
            "import sys, zipfile, random\n"
            "random.seed(4)\n"
            "data = bytes(random.getrandbits(8) for _ in range(400000))\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    z.writestr('big.bin', data)\n");
  ASSERT_EQ(testing::Run("python3 " + Quote(dir / "make.py") + " " + Quote(dir / "d.zip")), 0);
  // The file size limit makes the write fail with EFBIG (SIGXFSZ ignored).
  int status = -1;
  std::string out =
      Capture("sh -c " +
                  Quote("trap '' XFSZ; ulimit -f 64; exec " + Quote(kCli) + " extract " +
                        Quote(dir / "d.zip") + " -d " + Quote(dir / "out")) +
                  " 2>&1",
              &status);
  EXPECT_EQ(status, 50) << out;
  EXPECT_NE(
      out.find("Cant write uncompressed file " + dir / "out/big.bin: " + std::strerror(EFBIG)),
      std::string::npos)
      << out;
  EXPECT_EQ(out.find("CRC error"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir / "out/big.bin"));
}

// ---- Deep names ----

// Removes top/d/d/.../d with the files in it one level at a time: the next
// level is moved up before a level goes, so the work stays linear (rm -rf
// takes minutes on 32,000 levels).
void RemoveChain(const std::string& top) {
  int root = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(root, 0);
  for (;;) {
    int level = ::openat(root, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (level < 0) break;
    bool deeper = ::renameat(level, "d", root, "next") == 0;
    for (int i = 0; i < 3; ++i) ::unlinkat(level, ("f" + std::to_string(i) + ".txt").c_str(), 0);
    ::close(level);
    ASSERT_EQ(::unlinkat(root, "d", AT_REMOVEDIR), 0);
    if (!deeper || ::renameat(root, "next", root, "d") != 0) break;
  }
  ::close(root);
}

TEST(ExtractDeep, NamesThirtyTwoThousandLevelsDeepInBoundedMemory) {
  TempDir dir;
  std::string deep;
  for (int i = 0; i < 32000; ++i) deep += "d/";
  std::vector<StoredEntry> entries;
  for (int i = 0; i < 3; ++i) entries.push_back({deep + "f" + std::to_string(i) + ".txt", "x"});
  WriteFile(dir / "deep.zip", StoredZip(entries));
  // In memory when possible: removing 32,000 directories from a disk that
  // discards freed blocks takes minutes.
  SmallDisk scratch(dir / "out", "size=64m,nr_inodes=200k");
  CliProcess run({"extract", dir / "deep.zip", "-d", dir / "out"});
  ASSERT_TRUE(run.Started());
  struct rusage usage {};
  const int status = run.Wait(&usage);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Copies of the path per level took 2 GB; a linear walk needs a few MB.
  // AddressSanitizer keeps freed blocks in quarantine and shadows every
  // byte: its build is allowed twice as much.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kMaxResidentKiB = 128 * 1024;
#else
  constexpr long kMaxResidentKiB = 64 * 1024;
#endif
  EXPECT_LT(usage.ru_maxrss, kMaxResidentKiB) << "maximum resident set in KiB";
  // The files are there: walk down by descriptor (the path is too long for
  // a single lookup), then remove the tree the same way.
  int fd = ::open((dir / "out").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 32000 && fd >= 0; ++i) {
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 3; ++i) {
    std::string leaf = "f" + std::to_string(i) + ".txt";
    EXPECT_EQ(::faccessat(fd, leaf.c_str(), F_OK, 0), 0) << leaf;
  }
  ::close(fd);
  RemoveChain(dir / "out");
}

// ---- Control characters in names ----

TEST(CliNames, ControlCharactersInNamesArePrintedEscaped) {
  TempDir dir;
  const std::string names[] = {"esc\x1b[2Jred.txt", "cr\rfake.txt", "lf\nfake.txt", "del\x7f.txt",
                               "bell\a.txt"};
  std::vector<StoredEntry> entries;
  for (const auto& n : names) entries.push_back({n, "data"});
  WriteFile(dir / "ctl.zip", StoredZip(entries));
  struct Case {
    const char* command;
  } cases[] = {{"list"}, {"test"}, {"extract"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string out;
    std::string args = std::string(c.command) + " " + Quote(dir / "ctl.zip");
    if (std::string(c.command) == "extract") args += " -d " + Quote(dir / "out");
    // extract reports nothing per file; a bad CRC makes it name them
    CliStatus(args, out);
    for (char ctl : {'\x1b', '\r', '\x7f', '\a'})
      EXPECT_EQ(out.find(ctl), std::string::npos) << static_cast<int>(ctl) << ": " << out;
    if (std::string(c.command) != "extract") {
      EXPECT_NE(out.find("esc^[[2Jred.txt"), std::string::npos) << out;
      EXPECT_NE(out.find("cr^Mfake.txt"), std::string::npos) << out;
      EXPECT_NE(out.find("lf^Jfake.txt"), std::string::npos) << out;
      EXPECT_NE(out.find("del^?.txt"), std::string::npos) << out;
    }
  }
  for (const auto& n : names)
    EXPECT_EQ(ReadFile(dir / ("out/" + n)), "data") << "bytes on disk kept";
}

}  // namespace
}  // namespace tarvex
