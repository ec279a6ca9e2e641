// SPDX-License-Identifier: MIT
// The files a rewrite leaves behind when its process dies, and the lock that
// keeps two runs apart: temporary files are named after their archive and
// locked while they live, so the next run on the archive removes those that
// a killed process left; the lock of a new archive lies beside it, where no
// other user can take it first; an overwrite in place makes room before it
// touches the archive.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/beneath.h"
#include "tests/support/small_disk.h"
#include "tests/support/tempdir.h"
#include "tests/support/writer_files.h"
#include "tests/support/writer_runs.h"
#include "zip/io/archive_lock.h"
#include "zip/io/in_place.h"
#include "zip/io/temp_files.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::AddFiles;
using testing::Quote;
using testing::ReadFile;
using testing::Scratch;
using testing::SmallDisk;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

std::string Listing(const std::string& archive) {
  return testing::Capture("unzip -Z1 " + Quote(archive) + " | sort | tr '\\n' ' '");
}

// Whether some process holds an exclusive flock on the file (another open
// file description of this process counts as another holder).
bool Held(const std::string& path) {
  platform::TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.Valid() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
}

// An environment variable set for one test and put back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) saved_ = old;
    had_ = old != nullptr;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, saved_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

// ---- Temporary files -----------------------------------------------------------

// The run's temporary file is named after the archive and locked while it
// lives: a bare "ARZxxxxxx" tells nobody whose it is, nothing holds it, and
// no later run can tell it from a live one.
TEST(TempFiles, RunsTemporaryFileIsNamedAfterTheArchiveAndLockedWhileItLives) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  std::string seen;
  bool heldWhileLive = false;
  TZORAzi zip;
  zip.OnTemporaryFile = [&](const std::string& path, bool live) {
    if (!live) return;
    seen = path;
    heldWhileLive = Held(path);
  };
  ASSERT_EQ(AddFiles(s.archive, {s.two}, &zip), 1);
  EXPECT_EQ(fs::path(seen).parent_path(), fs::path(s.dir.path()));
  EXPECT_TRUE(IsTempFileOf(fs::path(seen).filename(), "a.zip")) << seen;
  EXPECT_TRUE(heldWhileLive);
  EXPECT_EQ(testing::WriterFiles(s.dir.path()), 0);
}

// What kill -9 left: a temporary file and a lock file nobody holds. The next
// run removes them, and only them: a live run's file, another archive's
// and the user's own files stay.
TEST(TempFiles, NextRunRemovesWhatAKilledRunLeftAndNothingElse) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  struct Planted {
    std::string name;
    bool held;
    bool removed;
  };
  const std::vector<Planted> planted = {
      {".a.zip.Xy12Ab.tmp", false, true},      {".a.zip.lock", false, true},
      {".a.zip.Live01.tmp", true, false},      {".b.zip.Zz99Zz.tmp", false, false},
      {"a.zip.Xy12Ab.tmp", false, false},      {".a.zip.notes.tmp", false, false},
      {".a.zip.Xy12Ab.tmp.keep", false, false}};
  std::vector<platform::TFd> holders;
  for (const Planted& p : planted) {
    WriteFile(s.dir / p.name, std::string(100000, 'z'));
    if (!p.held) continue;
    holders.emplace_back(::open((s.dir / p.name).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holders.back().Get(), LOCK_EX), 0);
  }
  ASSERT_EQ(AddFiles(s.archive, {s.two}), 1);
  for (const Planted& p : planted) EXPECT_EQ(fs::exists(s.dir / p.name), !p.removed) << p.name;
  EXPECT_EQ(Listing(s.archive), "one.txt two.txt ");
}

// An archive made inside the folder it is made from: neither its lock file
// nor what a killed run left there may end up as entries.
TEST(TempFiles, SearchOfTheArchivesOwnFolderAddsNoneOfTheWritersFiles) {
  TempDir dir;
  WriteFile(dir / "one.txt", "one\n");
  WriteFile(dir / ".self.zip.Xy12Ab.tmp", "left by a killed run");
  for (int pass = 0; pass < 2; ++pass) {                   // creating it, then updating it
    if (pass == 1) WriteFile(dir / ".self.zip.lock", "");  // a killed creation's
    TZORAzi zip;
    zip.SetZipName(dir / "self.zip");
    zip.Recurse = true;
    zip.FilesList().Add(dir / "*");
    zip.CompressFiles();
    EXPECT_EQ(Listing(dir / "self.zip"), "one.txt ") << "pass " << pass;
  }
  EXPECT_EQ(testing::WriterFiles(dir.path()), 0);
}

// The same for a run that writes its temporary file in the temporary folder
// (a split archive is written whole there first).
TEST(TempFiles, NextSplitRunRemovesWhatAKilledOneLeftInTheTemporaryFolder) {
  Scratch s;
  TempDir temp;
  WriteFile(temp / ".a.zip.Xy12Ab.tmp", "left by a killed run");
  TZORAzi zip;
  zip.TempPath = temp.path();
  TMultiZipInfo multi;
  multi.MultiMode = mmBlocks;
  multi.BlockSize = multi.FirstBlockSize = 64 * 1024;
  zip.SetMultiZipInfo(multi);
  ASSERT_EQ(AddFiles(s.archive, {s.one, s.two}, &zip), 2);
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(TempFiles, LongArchiveNameStillGivesAValidTemporaryName) {
  TempDir dir;
  const std::string name = std::string(250, 'n') + ".zip";
  TArchiveTempFile temp;
  ASSERT_TRUE(temp.Create(dir.path(), name, 0600)) << std::strerror(errno);
  const std::string file = fs::path(temp.Path()).filename();
  EXPECT_LE(file.size(), 255u);
  EXPECT_TRUE(IsTempFileOf(file, name));
  EXPECT_TRUE(Held(temp.Path()));
  temp.Close();
  EXPECT_EQ(RemoveAbandonedTempFiles(dir.path(), name), 1);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ---- The lock ---------------------------------------------------------------

// The lock of a new archive lives beside the archive, and its holder removes
// it: a lock in $TMPDIR/tarvex-UID, a folder anyone could make first, would
// let another user switch locking off.
TEST(ArchiveLock, FolderTakenFirstByAnotherUserDoesNotSwitchLockingOff) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  Scratch s;
  TempDir tmp;
  const std::string hostile = tmp / ("tarvex-" + std::to_string(::getuid()));
  fs::create_directories(hostile);
  ASSERT_EQ(::chown(hostile.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(hostile.c_str(), 0777), 0);
  ::chmod(tmp.path().c_str(), 0755);
  ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", hostile.c_str());
  const std::string archive = s.dir / "new.zip";
  {
    TArchiveLock first(archive, 0);
    EXPECT_THROW(TArchiveLock(archive, 0), EArchiveInUse);
    EXPECT_THROW(TArchiveLock(s.dir / "./new.zip", 0), EArchiveInUse);
    TZORAzi zip;
    zip.LockWaitSeconds = 0.1;
    EXPECT_THROW(AddFiles(archive, {s.one}, &zip), EArchiveInUse);
    EXPECT_FALSE(fs::exists(archive));
  }
  EXPECT_TRUE(fs::is_empty(hostile));
  EXPECT_EQ(testing::WriterFiles(s.dir.path()), 0) << "the lock file was left behind";
  EXPECT_EQ(AddFiles(archive, {s.one}), 1);
}

// ---- Overwriting in place ----------------------------------------------------

struct OverwriteCase {
  const char* name;
  size_t oldSize;
  size_t newSize;
};

class OverwriteInPlaceSizes : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(OverwriteInPlaceSizes, TargetHoldsExactlyTheNewBytesInTheSameFile) {
  TempDir dir;
  WriteFile(dir / "old", std::string(GetParam().oldSize, 'o'));
  std::string bytes;
  for (size_t i = 0; i < GetParam().newSize; ++i) bytes += static_cast<char>('a' + i * 7 % 26);
  WriteFile(dir / "new", bytes);
  struct stat before {};
  ASSERT_EQ(::stat((dir / "old").c_str(), &before), 0);
  TInPlaceResult r = OverwriteInPlace(dir / "new", dir / "old");
  EXPECT_TRUE(r.ok) << r.step << ": " << std::strerror(r.error);
  EXPECT_TRUE(ReadFile(dir / "old") == bytes);
  struct stat after {};
  ASSERT_EQ(::stat((dir / "old").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OverwriteInPlaceSizes,
                         ::testing::Values(OverwriteCase{"Grows", 1000, 3 << 20},
                                           OverwriteCase{"Shrinks", 3 << 20, 1000},
                                           OverwriteCase{"SameSize", 5000, 5000},
                                           OverwriteCase{"Empty", 5000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk: the room is taken first, so the target is not touched at all.
TEST(OverwriteInPlace, NoRoomForTheNewSizeLeavesTheTargetAsItWas) {
  TempDir outer;
  const std::string mnt = outer / "mnt";
  SmallDisk disk(mnt, "size=256k");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a 256 KiB tmpfs";
  const std::string old(150000, 'o');
  WriteFile(mnt + "/target", old);
  WriteFile(outer / "new", std::string(400000, 'n'));
  TInPlaceResult r = OverwriteInPlace(outer / "new", mnt + "/target");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.error, ENOSPC) << std::strerror(r.error);
  EXPECT_TRUE(ReadFile(mnt + "/target") == old);
}

}  // namespace
}  // namespace tarvex
