// SPDX-License-Identifier: MIT
// Folders made by extraction get the mode and time of their entries, once
// every file is written (a read-only folder still receives its files, and
// writing a file does not move its folder's time); set-id and sticky bits
// only when asked; a folder that was there before keeps its own. unzip is
// the control for an archive Info-ZIP zip made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::DosDateTime;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::StoredZip;
using testing::TempDir;
using testing::TStoredEntry;
using testing::WriteFile;

// Builds a folder entry: the high 16 bits of the external attributes hold S_IFDIR plus the Unix
// mode, and the low bits hold 0x10, the MS-DOS directory attribute. For example, mode 0700 gives
// ((040000 | 0700) << 16) | 0x10.
TStoredEntry Folder(const std::string& name, mode_t mode, uint32_t dos) {
  TStoredEntry e{name, ""};
  e.external = ((S_IFDIR | mode) << 16) | 0x10;
  e.dosDateTime = dos;
  return e;
}

// Each file holds "data of " plus its own name, so a file written under the wrong name fails the
// content check; its external attributes carry only S_IFREG and the mode, with no DOS attribute
// bits.
TStoredEntry File(const std::string& name, mode_t mode = 0644) {
  TStoredEntry e{name, "data of " + name};
  e.external = (S_IFREG | mode) << 16;
  return e;
}

struct Stat {
  mode_t mode = 0;
  time_t mtime = 0;
};

// The result of lstat is not checked, so a missing path reads as mode 0 and time 0. lstat does not
// follow a link. The mask 07777 keeps the permission, set-id and sticky bits and drops the type
// bits. Only whole seconds of the time are compared.
Stat StatOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return {st.st_mode & 07777, st.st_mtim.tv_sec};
}

// Recreates folders, takes every entry and always overwrites. The count that ExtractFiles returns
// is compared with the number of entries, folder entries included.
int Extract(const std::string& archive, const std::string& dest, int threads, bool keepSpecial) {
  TVODIzOra zip;
  zip.SetZipName(archive);
  zip.SetDestDir(dest);
  zip.RecreateDirs = true;
  zip.DoAll = true;
  zip.OverwriteMode = Always;
  zip.KeepSpecialBits = keepSpecial;
  zip.SetThreads(threads);
  return zip.ExtractFiles();
}

TEST(ExtractFolders, FoldersGetTheirEntrysModeAndTimeAfterTheirFiles) {
  // The two times differ, so a folder that gets another entry's time shows up. Their seconds are
  // even because DOS times store seconds in two-second steps.
  const uint32_t t1 = DosDateTime(2019, 5, 6, 7, 8, 10);
  const uint32_t t2 = DosDateTime(2018, 1, 2, 3, 4, 6);
  struct Folder1 {
    const char* path;
    mode_t mode;
    uint32_t dos;
  };
  // folders lists only the folders whose mode and time are checked; keepSpecial is passed on as
  // KeepSpecialBits.
  struct Case {
    const char* what;
    std::vector<TStoredEntry> entries;
    bool keepSpecial;
    std::vector<Folder1> folders;
  } cases[] = {
      {"private folder",
       {Folder("priv/", 0700, t1), File("priv/a.txt"), File("priv/b.txt")},
       false,
       {{"priv", 0700, t1}}},
      {"read-only folders, nested",
       {Folder("ro/", 0500, t1), Folder("ro/sub/", 0555, t2), File("ro/sub/f.txt"),
        File("ro/g.txt")},
       false,
       {{"ro", 0500, t1}, {"ro/sub", 0555, t2}}},
      {"folder entry after its files",
       {File("late/f.txt"), File("late/deeper/g.txt"), Folder("late/", 0750, t2)},
       false,
       {{"late", 0750, t2}}},
      {"special bits dropped",
       {Folder("sg/", 02775, t1), Folder("tmp/", 01777, t2), File("sg/f.txt")},
       false,
       {{"sg", 0775, t1}, {"tmp", 0777, t2}}},
      {"special bits kept when asked",
       {Folder("sg/", 02775, t1), Folder("tmp/", 01777, t2), File("sg/f.txt")},
       true,
       {{"sg", 02775, t1}, {"tmp", 01777, t2}}},
  };
  for (const auto& c : cases) {
    // Every case runs with one thread and with four, so folder attributes must still be set after
    // all files when files are written in parallel.
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      TempDir dir;
      WriteFile(dir / "a.zip", StoredZip(c.entries));
      EXPECT_EQ(Extract(dir / "a.zip", dir / "out", threads, c.keepSpecial),
                static_cast<int>(c.entries.size()));
      for (const auto& e : c.entries) {
        // Folder entries carry no data and are not read back as files.
        if (e.name.back() == '/') continue;
        EXPECT_EQ(ReadFile(dir / ("out/" + e.name)), e.data);
      }
      for (const auto& f : c.folders) {
        SCOPED_TRACE(f.path);
        const Stat st = StatOf(dir / (std::string("out/") + f.path));
        EXPECT_EQ(st.mode, f.mode);
        // The folder's time must equal its entry's time even though files were written into it, so
        // the time has to be set after its last file.
        EXPECT_EQ(st.mtime, platform::DosToUnixTime(f.dos));
      }
      // The folders can be removed with the test's directory again.
      fs::permissions(dir / "out", fs::perms::owner_all, fs::perm_options::add);
      // Folders such as "ro" at 0500 would otherwise block removal of their contents when the
      // test's directory is cleaned up.
      for (const auto& f : c.folders)
        fs::permissions(dir / (std::string("out/") + f.path), fs::perms::owner_all,
                        fs::perm_options::add);
    }
  }
}

// The setuid bit of 04755 and the sticky bit of 01644 survive only with KeepSpecialBits; without
// it the files get 0755 and 0644.
TEST(ExtractFolders, ExtractingSpecialBitsOfFilesNeedsTheOption) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "dropped");
    TempDir dir;
    WriteFile(dir / "a.zip", StoredZip({File("suid", 04755), File("sticky", 01644)}));
    EXPECT_EQ(Extract(dir / "a.zip", dir / "out", 1, keep), 2);
    EXPECT_EQ(StatOf(dir / "out/suid").mode, keep ? 04755u : 0755u);
    EXPECT_EQ(StatOf(dir / "out/sticky").mode, keep ? 01644u : 0644u);
  }
}

TEST(ExtractFolders, AFolderThatWasThereKeepsItsModeAndTime) {
  TempDir dir;
  // The folder exists before the run with mode 0751, which differs from the entry's 0700, so a
  // reapplied entry mode would show.
  fs::create_directories(dir / "out/mine");
  ::chmod((dir / "out/mine").c_str(), 0751);
  WriteFile(dir / "a.zip", StoredZip({Folder("mine/", 0700, DosDateTime(2019, 5, 6, 7, 8, 10)),
                                      File("mine/f.txt")}));
  const Stat before = StatOf(dir / "out/mine");
  EXPECT_EQ(Extract(dir / "a.zip", dir / "out", 1, false), 2);
  const Stat after = StatOf(dir / "out/mine");
  EXPECT_EQ(after.mode, 0751u);
  EXPECT_NE(after.mtime, platform::DosToUnixTime(DosDateTime(2019, 5, 6, 7, 8, 10)));
  // The time is only required not to fall back to the entry's time; writing f.txt into the folder
  // may move it forward.
  EXPECT_GE(after.mtime, before.mtime);
}

// Info-ZIP zip stores a folder with its mode and time; unzip restores both.
TEST(ExtractFolders, AsUnzipDoesWithAnArchiveOfInfoZip) {
  if (!HaveTool("zip") || !HaveTool("unzip")) GTEST_SKIP() << "zip or unzip missing";
  TempDir dir;
  fs::create_directories(dir / "src/priv/inner");
  WriteFile(dir / "src/priv/inner/f.txt", "f");
  WriteFile(dir / "src/priv/g.txt", "g");
  ::chmod((dir / "src/priv/inner").c_str(), 0750);
  ::chmod((dir / "src/priv").c_str(), 0700);
  struct timespec old[2] = {{1262347200, 0}, {1262347200, 0}};  // 2010-01-01 12:00 UTC
  ::utimensat(AT_FDCWD, (dir / "src/priv/inner").c_str(), old, 0);
  ::utimensat(AT_FDCWD, (dir / "src/priv").c_str(), old, 0);
  // zip runs from inside src, so the stored names start with priv/ and both tools extract to the
  // same relative paths.
  ASSERT_EQ(testing::Run("cd " + Quote(dir / "src") + " && zip -qr ../a.zip priv"), 0);
  ASSERT_EQ(testing::Run("unzip -qo " + Quote(dir / "a.zip") + " -d " + Quote(dir / "uz")), 0);
  // Only a positive count is checked, because the number of entries that zip stores is not fixed
  // by this test.
  EXPECT_GT(Extract(dir / "a.zip", dir / "ours", 1, false), 0);
  for (const char* folder : {"priv", "priv/inner"}) {
    SCOPED_TRACE(folder);
    const Stat theirs = StatOf(dir / (std::string("uz/") + folder));
    const Stat ours = StatOf(dir / (std::string("ours/") + folder));
    EXPECT_EQ(ours.mode, theirs.mode);
    EXPECT_EQ(ours.mtime, theirs.mtime);
    // Besides matching unzip, both must keep the exact time set on the source folders.
    EXPECT_EQ(ours.mtime, 1262347200);
  }
}

}  // namespace
}  // namespace tarvex
