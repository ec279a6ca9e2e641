// SPDX-License-Identifier: MIT
// What a rewrite must never do to the file it replaces: lose its
// permissions, owner, link or self-extractor program, replace a read-only
// archive, leave a temporary file behind on a failure, touch an archive when
// nothing changes, or let two runs replace each other's result.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/small_disk.h"
#include "tests/support/tempdir.h"
#include "tests/support/writer_files.h"
#include "tests/support/writer_runs.h"
#include "zip/format/zip_errors.h"
#include "zip/io/archive_lock.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::AddFiles;
using testing::Capture;
using testing::Quote;
using testing::ReadFile;
using testing::Scratch;
using testing::SmallDisk;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

bool Sound(const std::string& archive) {
  return testing::Run("unzip -tqq " + Quote(archive) + " >/dev/null 2>&1") == 0;
}

// ---- Permissions -----------------------------------------------------------

struct ModeCase {
  const char* name;
  mode_t mode;
};

class RewriteKeepsMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RewriteKeepsMode, AfterAddAndDelete) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  ASSERT_EQ(::chmod(s.archive.c_str(), GetParam().mode), 0);
  ASSERT_EQ(AddFiles(s.archive, {s.two}), 1);
  EXPECT_EQ(ModeOf(s.archive), GetParam().mode);
  TZORAzi zip;
  zip.SetZipName(s.archive);
  zip.FilesList().Add("one.txt");
  EXPECT_EQ(zip.RemoveEntries(), 1);
  EXPECT_EQ(ModeOf(s.archive), GetParam().mode);
  EXPECT_TRUE(Sound(s.archive));
}

INSTANTIATE_TEST_SUITE_P(Modes, RewriteKeepsMode,
                         ::testing::Values(ModeCase{"GroupReadable0640", 0640},
                                           ModeCase{"Executable0755", 0755},
                                           ModeCase{"Shared0664", 0664}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RewriteSafety, OwnerAndGroupAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  ASSERT_EQ(::chown(s.archive.c_str(), 1234, 2345), 0);
  ASSERT_EQ(AddFiles(s.archive, {s.two}), 1);
  struct stat st {};
  ASSERT_EQ(::stat(s.archive.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 2345u);
}

TEST(RewriteSafety, NewArchiveGetsPermissionsOfTheUmaskNotOwnerOnly) {
  Scratch s;
  mode_t old = ::umask(027);
  AddFiles(s.archive, {s.one});
  ::umask(old);
  EXPECT_EQ(ModeOf(s.archive), 0640u);
}

TEST(RewriteSafety, ReadOnlyArchiveIsRefusedAndLeftAsItWas) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  ASSERT_EQ(::chmod(s.archive.c_str(), 0444), 0);
  const std::string before = ReadFile(s.archive);
  try {
    AddFiles(s.archive, {s.two});
    FAIL() << "a read-only archive was rewritten";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find("read-only"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ReadFile(s.archive), before);
  EXPECT_EQ(ModeOf(s.archive), 0444u);
  EXPECT_EQ(testing::WriterFiles(s.dir.path()), 0);
}

TEST(RewriteSafety, LinkedArchiveIsUpdatedThroughItsLink) {
  Scratch s;
  fs::create_directories(s.dir / "real");
  const std::string real = s.dir / "real/a.zip";
  ASSERT_EQ(AddFiles(real, {s.one}), 1);
  const std::string link = s.dir / "link.zip";
  fs::create_symlink(real, link);
  ASSERT_EQ(AddFiles(link, {s.two}), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Capture("unzip -Z1 " + Quote(real) + " | sort | tr '\\n' ' '"), "one.txt two.txt ");
  EXPECT_EQ(testing::WriterFiles(s.dir / "real"), 0);
  EXPECT_EQ(testing::WriterFiles(s.dir.path()), 0);
}

// ---- Temporary files ---------------------------------------------------------

TEST(RewriteSafety, TemporaryFileIsWrittenBesideTheArchiveAndAnnounced) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  TZORAzi zip;
  std::vector<std::pair<std::string, bool>> seen;
  zip.OnTemporaryFile = [&](const std::string& path, bool live) { seen.emplace_back(path, live); };
  ASSERT_EQ(AddFiles(s.archive, {s.two}, &zip), 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(fs::path(seen[0].first).parent_path(), fs::path(s.dir.path()));
  EXPECT_TRUE(seen[0].second);
  EXPECT_EQ(seen[1], std::make_pair(seen[0].first, false));
}

// The archive's name comes to mean a directory while the run writes, so the
// final rename fails: the temporary file must go, the error must show.
TEST(RewriteSafety, FailedRenameLeavesNoTemporaryFile) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  TZORAzi zip;
  zip.OnEndZip = [&](TZORAzi&, const std::string&, int64_t, int64_t, int64_t) {
    fs::rename(s.archive, s.dir / "saved.zip");
    fs::create_directories(s.archive + "/occupied");
  };
  EXPECT_THROW(AddFiles(s.archive, {s.two}, &zip), EFCreateError);
  EXPECT_EQ(testing::WriterFiles(s.dir.path()), 0);
  EXPECT_TRUE(fs::is_directory(s.archive));
}

TEST(RewriteSafety, NewArchiveNeverExistsHalfWritten) {
  Scratch s;
  TZORAzi zip;
  bool existedDuringRun = true;
  zip.OnTemporaryFile = [&](const std::string&, bool live) {
    if (live) existedDuringRun = fs::exists(s.archive);
  };
  ASSERT_EQ(AddFiles(s.archive, {s.one}, &zip), 1);
  EXPECT_FALSE(existedDuringRun);
  EXPECT_TRUE(Sound(s.archive));
}

// A small file system fills up while the new archive is written.
TEST(RewriteSafety, FullDiskLeavesArchiveAndNoTemporaryFile) {
  TempDir outer;
  const std::string mnt = outer / "mnt";
  SmallDisk disk(mnt, "size=256k");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a 256 KiB tmpfs";
  const std::string archive = mnt + "/a.zip";
  WriteFile(outer / "small.txt", "small");
  ASSERT_EQ(AddFiles(archive, {outer / "small.txt"}), 1);
  const std::string before = ReadFile(archive);
  ASSERT_EQ(testing::Run("head -c 400000 /dev/urandom >" + Quote(outer / "noise.bin")), 0);
  TZORAzi zip;
  zip.SetPackLevel(0);
  EXPECT_THROW(AddFiles(archive, {outer / "noise.bin"}, &zip), ENotEnoughRoom);
  EXPECT_EQ(ReadFile(archive), before);
  EXPECT_EQ(testing::WriterFiles(mnt), 0);
}

// ---- The component's directory after a run --------------------------------------

// While a run lasts, the entries it keeps are shared between the old
// directory and the new one, and writing them again moves them. A run that
// does not replace the archive must leave the old directory describing the
// old file; one that does must leave the new directory describing the new.
struct DirectoryCase {
  const char* name;
  std::function<void(TZORAzi& zip, const Scratch& s)> run;
};

class DirectoryAfterRun : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryAfterRun, EveryEntryStillTestsThroughTheSameComponent) {
  Scratch s;
  const std::string three = s.dir / "three.txt";
  const std::string four = s.dir / "four.txt";
  WriteFile(three, std::string(5000, 't'));
  WriteFile(four, "fourth\n");
  ASSERT_EQ(AddFiles(s.archive, {s.one, s.two, three, four}), 4);
  TZORAzi zip;
  zip.SetZipName(s.archive);
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 4);
  GetParam().run(zip, s);
  ASSERT_GT(zip.EntryCount(), 0);
  for (int i = 0; i < zip.EntryCount(); ++i) EXPECT_TRUE(zip.TestEntry(i)) << "entry " << i;
}

const DirectoryCase kDirectoryCases[] = {
    {"cancelled_delete",
     [](TZORAzi& zip, const Scratch&) {
       // Entry 1 is moved into entry 0's place before the second removal
       // cancels the run.
       zip.SetEntrySelected(0, true);
       zip.SetEntrySelected(2, true);
       int asked = 0;
       zip.OnDeleteEntry = [&](TZORAzi& z, const std::string&, bool&) {
         if (++asked == 2) z.Cancel();
       };
       EXPECT_THROW(zip.RemoveEntries(), EUserCanceled);
       EXPECT_EQ(zip.EntryCount(), 4);
     }},
    {"finished_delete",
     [](TZORAzi& zip, const Scratch&) {
       zip.SetEntrySelected(0, true);
       EXPECT_EQ(zip.RemoveEntries(), 1);
       EXPECT_EQ(zip.EntryCount(), 3);
     }},
    {"executable_made_from_it",
     [](TZORAzi& zip, const Scratch& s) {
       const std::string stub = std::string(TARVEX_BIN_DIR) + "/ZazAVU32.bin";
       zip.MakeSelfExtractor(stub, s.archive, 0, nullptr);  // writes a.run beside it
       EXPECT_EQ(zip.EntryCount(), 4);
     }},
};

INSTANTIATE_TEST_SUITE_P(Runs, DirectoryAfterRun, ::testing::ValuesIn(kDirectoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Runs that change nothing ------------------------------------------------

TEST(RewriteSafety, RemovingNothingLeavesTheFileUntouched) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  const ino_t inode = InodeOf(s.archive);
  const auto time = fs::last_write_time(s.archive);
  TZORAzi zip;
  zip.SetZipName(s.archive);
  zip.FilesList().Add("no_such_entry");
  EXPECT_EQ(zip.RemoveEntries(), 0);
  EXPECT_FALSE(zip.LastSummary().Written);
  EXPECT_EQ(InodeOf(s.archive), inode);
  EXPECT_EQ(fs::last_write_time(s.archive), time);
  EXPECT_EQ(testing::WriterFiles(s.dir.path()), 0);
}

TEST(RewriteSafety, AddingUnchangedFilesLeavesTheFileUntouched) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  const ino_t inode = InodeOf(s.archive);
  TZORAzi zip;
  EXPECT_EQ(AddFiles(s.archive, {s.one}, &zip), 0);
  EXPECT_EQ(InodeOf(s.archive), inode);
  EXPECT_FALSE(zip.LastSummary().Written);
  EXPECT_EQ(zip.LastSummary().Kept, 1);
}

TEST(RewriteSafety, SummaryCountsWhatChanged) {
  Scratch s;
  TZORAzi zip;
  ASSERT_EQ(AddFiles(s.archive, {s.one}, &zip), 1);
  EXPECT_TRUE(zip.LastSummary().Created);
  WriteFile(s.dir / "three.txt", "3");
  ASSERT_EQ(testing::Run("touch -d '2001-01-01' " + Quote(s.archive)), 0);
  ASSERT_EQ(testing::Run("touch -d '2030-01-01' " + Quote(s.one)), 0);
  ASSERT_EQ(AddFiles(s.archive, {s.one, s.two}, &zip), 2);
  const TRewriteSummary& r = zip.LastSummary();
  EXPECT_TRUE(r.Written);
  EXPECT_FALSE(r.Created);
  EXPECT_EQ(r.Archive, fs::canonical(s.archive).string());
  EXPECT_EQ(r.Added, 1);
  EXPECT_EQ(r.Replaced, 1);
  EXPECT_EQ(r.Kept, 0);
}

// ---- Self-extractor program in front of the entries --------------------------

// Any bytes in front of the first entry (here a stand-in program) stay, and
// the entries behind them remain readable at their new offsets.
TEST(RewriteSafety, ProgramInFrontOfTheEntriesIsKept) {
  Scratch s;
  const std::string plain = s.dir / "plain.zip";
  ASSERT_EQ(AddFiles(plain, {s.one, s.two}), 2);
  const std::string stub = "#!/bin/sh\necho stand-in program\nexit 0\n" + std::string(5000, '#');
  WriteFile(s.archive, stub + ReadFile(plain));
  ASSERT_EQ(testing::Run("zip -qA " + Quote(s.archive) + " >/dev/null 2>&1"), 0);
  ::chmod(s.archive.c_str(), 0755);
  WriteFile(s.dir / "three.txt", "third");
  ASSERT_EQ(AddFiles(s.archive, {s.dir / "three.txt"}), 1);
  EXPECT_EQ(ReadFile(s.archive).substr(0, stub.size()), stub);
  EXPECT_EQ(ModeOf(s.archive), 0755u);
  TZORAzi zip;
  zip.SetZipName(s.archive);
  zip.FilesList().Add("one.txt");
  EXPECT_EQ(zip.RemoveEntries(), 1);
  EXPECT_EQ(ReadFile(s.archive).substr(0, stub.size()), stub);
  EXPECT_TRUE(Sound(s.archive));
  EXPECT_EQ(Capture("unzip -Z1 " + Quote(s.archive) + " | sort | tr '\\n' ' '"),
            "three.txt two.txt ");
  EXPECT_EQ(Capture("sh " + Quote(s.archive)), "stand-in program\n");
}

// ---- Two runs at once --------------------------------------------------------

TEST(RewriteSafety, LockedArchiveIsReportedInUseAndLeftAsItWas) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  const std::string before = ReadFile(s.archive);
  {
    TArchiveLock other(s.archive, 0);  // another descriptor: another holder
    TZORAzi zip;
    zip.LockWaitSeconds = 0.2;
    try {
      AddFiles(s.archive, {s.two}, &zip);
      FAIL() << "the run did not wait for the lock";
    } catch (const EArchiveInUse& e) {
      EXPECT_NE(e.Message().find("in use by another process"), std::string::npos);
    }
  }
  EXPECT_EQ(ReadFile(s.archive), before);
  EXPECT_EQ(testing::WriterFiles(s.dir.path()), 0);
  EXPECT_EQ(AddFiles(s.archive, {s.two}), 1);  // released: the next run goes ahead
}

// While an archive does not exist yet, its lock is one of the name, removed
// by its holder, not the lock of its directory: two new archives side by side
// do not wait for each other, and the second run does not fail as "in use".
TEST(RewriteSafety, NewArchivesSideBySideDoNotWaitForEachOther) {
  Scratch s;
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  {
    TArchiveLock first(s.dir / "first.zip", 0);
    EXPECT_NO_THROW(TArchiveLock(s.dir / "second.zip", 0));
    EXPECT_THROW(TArchiveLock(s.dir / "first.zip", 0), EArchiveInUse);
    EXPECT_THROW(TArchiveLock(s.dir / "./first.zip", 0), EArchiveInUse);
  }
  EXPECT_TRUE(fs::is_empty(runtime.path())) << "a lock file was left behind";
  if (saved)
    ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

// Two runs whose lock folders differ may make one new archive at once. The
// later one fails and leaves the other's file alone rather than rename its
// own over it after the earlier one reported success.
TEST(RewriteSafety, NewArchiveMadeMeanwhileByAnotherIsNotReplaced) {
  Scratch s;
  const std::string archive = s.dir / "new.zip";
  TZORAzi zip;
  zip.OnStartZip = [&](TZORAzi&, const std::string&, TZipHeaderInfo&, bool&) {
    if (!fs::exists(archive)) WriteFile(archive, "made by another process");
  };
  EXPECT_THROW(AddFiles(archive, {s.one}, &zip), EFCreateError);
  EXPECT_EQ(ReadFile(archive), "made by another process");
  EXPECT_EQ(testing::WriterFiles(s.dir.path()), 0);
}

// A run that waited while another replaced the archive must lock (and read)
// the new file, not the old one it first opened.
TEST(RewriteSafety, LockFollowsTheArchiveReplacedWhileWaiting) {
  Scratch s;
  ASSERT_EQ(AddFiles(s.archive, {s.one}), 1);
  int holder = ::open(s.archive.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::string replacement = s.dir / "b.zip";
  ASSERT_EQ(AddFiles(replacement, {s.one, s.two}), 2);
  fs::rename(replacement, s.archive);
  ::close(holder);  // the old file's lock goes; the new file is free
  TArchiveLock lock(s.archive, 1);
  int probe = ::open(s.archive.c_str(), O_RDONLY);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);  // held on the file the name now means
  ::close(probe);
}

}  // namespace
}  // namespace tarvex
