// SPDX-License-Identifier: MIT
// Tests of replacing files that already exist in the destination: a hard
// link to a file outside the destination is replaced as a name and never
// written through (nor has its mode changed); a replacement that fails or is
// cancelled leaves the old file as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/format/zip_errors.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::StoredZip;
using testing::TempDir;
using testing::WriteFile;

// Whatever the run left in the destination besides the names it extracted.
std::vector<std::string> Leftovers(const std::string& dir) {
  // rfind(prefix, 0) == 0 is a prefix test. Only the top level of dir is listed, so names inside
  // subfolders are not counted.
  std::vector<std::string> found;
  for (const auto& item : fs::directory_iterator(dir)) {
    const std::string name = item.path().filename().string();
    if (name.rfind(".tarvex-", 0) == 0) found.push_back(name);
  }
  return found;
}

// A failed lstat leaves st zeroed, so a missing path gives inode 0.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_ino;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ExtractReplace, HardLinkToAFileOutsideIsReplacedNeverWrittenThrough) {
  struct Case {
    const char* what;
    TUZOverwriteMode mode;
    int threads;
    // victimMode is the outside file's mode before the run, and it must be the same afterwards.
    // replaceReadOnly is passed as ReplaceReadOnly for the case whose victim is 0444.
    mode_t victimMode;
    bool replaceReadOnly;
  } cases[] = {
      {"always", Always, 1, 0644, false},
      {"newer", ifNewer, 1, 0644, false},
      {"always, parallel", Always, 4, 0644, false},
      {"read-only victim replaced", Always, 1, 0444, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "dest");
    WriteFile(dir / "outside/victim.txt", "precious");
    ::chmod((dir / "outside/victim.txt").c_str(), c.victimMode);
    struct timespec old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01: older than the entry
    ::utimensat(AT_FDCWD, (dir / "outside/victim.txt").c_str(), old, 0);
    // The hard link makes dest/f.txt and the outside file one inode. Writing into the existing
    // file would change "precious" outside the destination.
    ASSERT_EQ(::link((dir / "outside/victim.txt").c_str(), (dir / "dest/f.txt").c_str()), 0);
    WriteFile(dir / "a.zip", StoredZip({{"f.txt", "from the archive"}, {"g.txt", "g"}}));
    TVODIzOra zip;
    zip.SetZipName(dir / "a.zip");
    zip.SetDestDir(dir / "dest");
    zip.DoAll = true;
    zip.OverwriteMode = c.mode;
    zip.ReplaceReadOnly = c.replaceReadOnly;
    zip.SetThreads(c.threads);
    EXPECT_EQ(zip.ExtractFiles(), 2);
    EXPECT_EQ(ReadFile(dir / "outside/victim.txt"), "precious");
    EXPECT_EQ(ModeOf(dir / "outside/victim.txt"), c.victimMode);
    EXPECT_EQ(ReadFile(dir / "dest/f.txt"), "from the archive");
    // A different inode shows the name now points to a new file instead of one rewritten in place.
    EXPECT_NE(InodeOf(dir / "dest/f.txt"), InodeOf(dir / "outside/victim.txt"));
    EXPECT_TRUE(Leftovers(dir / "dest").empty());
  }
}

TEST(ExtractReplace, FailedReplacementKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  fs::create_directories(dir / "dest");
  WriteFile(dir / "dest/f.txt", "old");
  std::string bytes = StoredZip({{"f.txt", "new data"}});
  // The replacement has the same length, so sizes and offsets stay valid and only the stored
  // CRC-32 fails to match.
  bytes.replace(bytes.find("new data"), 8, "NEW DATA");  // the CRC-32 no longer matches
  WriteFile(dir / "bad.zip", bytes);
  TVODIzOra zip;
  zip.SetZipName(dir / "bad.zip");
  zip.SetDestDir(dir / "dest");
  zip.DoAll = true;
  zip.OverwriteMode = Always;
  int crcErrors = 0;
  zip.OnBadCRC = [&crcErrors](TVODIzOra&, uint32_t, uint32_t, int) { ++crcErrors; };
  // A bad CRC counts as not extracted, and OnBadCRC is called once for the single entry.
  EXPECT_EQ(zip.ExtractFiles(), 0);
  EXPECT_EQ(crcErrors, 1);
  EXPECT_EQ(ReadFile(dir / "dest/f.txt"), "old");
  EXPECT_TRUE(Leftovers(dir / "dest").empty());
}

TEST(ExtractReplace, CancelledReplacementKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  fs::create_directories(dir / "dest");
  WriteFile(dir / "dest/big.bin", "old");
  WriteFile(dir / "a.zip", StoredZip({{"big.bin", std::string(300000, 'x')}}));
  TVODIzOra zip;
  zip.SetZipName(dir / "a.zip");
  zip.SetDestDir(dir / "dest");
  zip.DoAll = true;
  zip.DoProcessMessages = false;
  zip.OverwriteMode = Always;
  // The callback cancels on its first call. ExtractFiles then throws EUserCanceled instead of
  // returning a count.
  zip.OnFilePercentDone = [](TVODIzOra& z, int) { z.Cancel(); };
  EXPECT_THROW(zip.ExtractFiles(), EUserCanceled);
  EXPECT_EQ(ReadFile(dir / "dest/big.bin"), "old");
  EXPECT_TRUE(Leftovers(dir / "dest").empty());
}

}  // namespace
}  // namespace tarvex
