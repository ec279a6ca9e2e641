// SPDX-License-Identifier: MIT
// A backslash in a name made on Unix is an ordinary character, on both
// sides: a Linux file "back\slash.txt" is stored with the byte '\' and
// extracts as one file again, as Info-ZIP zip and unzip treat it. Only
// entries from MS-DOS and Windows tools (FAT, NTFS, VFAT hosts) use it
// between directories, and there only in a name without a '/', as unzip
// reads them. Python's zipfile reads the stored bytes; unzip is the control.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::FilesBelow;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::StoredZip;
using testing::TempDir;
using testing::TStoredEntry;
using testing::WriteFile;

TStoredEntry Made(uint8_t host, const std::string& name) {
  TStoredEntry e{name, "x"};
  e.madeBy = static_cast<uint16_t>((host << 8) | 30);
  if (host != 3) e.external = 0x20;
  return e;
}

TEST(BackslashNames, ReadAsASeparatorOnlyFromDosAndWindowsHosts) {
  struct Case {
    uint8_t host;
    const char* stored;
    const char* extracted;  // relative to the destination
    bool unzipAgrees;
  } cases[] = {
      {3, "back\\slash.txt", "back\\slash.txt", true},
      {3, "dir/back\\slash.txt", "dir/back\\slash.txt", true},
      {19, "back\\slash.txt", "back\\slash.txt", true},
      {0, "dir\\file.txt", "dir/file.txt", true},
      {0, "a/b\\c.txt", "a/b\\c.txt", true},  // a name with '/' keeps its backslash
      {11, "dir\\file.txt", "dir/file.txt", false},
      {14, "dir\\file.txt", "dir/file.txt", false},
      {3, "..\\..\\evil.txt", "..\\..\\evil.txt", true},  // one name, inside
      {0, "..\\..\\evil.txt", "evil.txt", false},         // unzip refuses it outright
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.host) + " " + c.stored);
    TempDir dir;
    WriteFile(dir / "a.zip", StoredZip({Made(c.host, c.stored)}));
    const int status = testing::Run(Quote(kCli) + " extract " + Quote(dir / "a.zip") + " -d " +
                                    Quote(dir / "out") + " >/dev/null 2>&1");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FilesBelow(dir / "out", " | "), c.extracted);
    EXPECT_EQ(FilesBelow(dir.path(), " | "), "a.zip | out/" + std::string(c.extracted));
    if (!c.unzipAgrees || !HaveTool("unzip")) continue;
    testing::Run("unzip -qo " + Quote(dir / "a.zip") + " -d " + Quote(dir / "uz") +
                 " >/dev/null 2>&1");
    EXPECT_EQ(FilesBelow(dir / "uz", " | "), c.extracted);
  }
}

TEST(BackslashNames, ALinuxNameWithABackslashSurvivesTheRoundTrip) {
  TempDir dir;
  fs::create_directories(dir / "src/d\\x");
  WriteFile(dir / "src/d\\x/back\\slash.txt", "one file");
  WriteFile(dir / "src/d\\x/plain.txt", "plain");
  ASSERT_EQ(testing::Run("cd " + Quote(dir / "src") + " && " + Quote(kCli) + " add ../a.zip -r " +
                         Quote("d\\x") + " >/dev/null 2>&1"),
            0);
  // The stored bytes: '/' between directories, '\' inside names.
  if (HaveTool("python3")) {
    const std::string names = Capture(
        "python3 -c 'import sys, zipfile; print(sorted(i.filename for i in "
        "zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()))' " +
        Quote(dir / "a.zip"));
    EXPECT_EQ(names, "['d\\\\x/back\\\\slash.txt', 'd\\\\x/plain.txt']\n");
  }
  const std::string listing = Capture(Quote(kCli) + " list " + Quote(dir / "a.zip"));
  EXPECT_NE(listing.find("back\\slash.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("d\\x/"), std::string::npos) << listing;
  ASSERT_EQ(testing::Run(Quote(kCli) + " extract " + Quote(dir / "a.zip") + " -d " +
                         Quote(dir / "out") + " >/dev/null 2>&1"),
            0);
  EXPECT_EQ(FilesBelow(dir / "out", " | "), "d\\x/back\\slash.txt | d\\x/plain.txt");
  EXPECT_EQ(ReadFile(dir / "out/d\\x/back\\slash.txt"), "one file");
  // An exact stored name chooses its entry, backslash and all.
  EXPECT_EQ(testing::Run(Quote(kCli) + " test " + Quote(dir / "a.zip") + " " +
                         Quote("d\\x/back\\slash.txt") + " >/dev/null 2>&1"),
            0);
  if (!HaveTool("unzip")) return;
  testing::Run("unzip -qo " + Quote(dir / "a.zip") + " -d " + Quote(dir / "uz") + " >/dev/null");
  EXPECT_EQ(FilesBelow(dir / "uz", " | "), "d\\x/back\\slash.txt | d\\x/plain.txt");
}

// Info-ZIP zip on Linux stores the backslash as it is; we read it as unzip
// does.
TEST(BackslashNames, AnInfoZipArchiveWithABackslashNameExtractsAsOneFile) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip missing";
  TempDir dir;
  fs::create_directories(dir / "src");
  WriteFile(dir / "src/back\\slash.txt", "from zip");
  ASSERT_EQ(testing::Run("cd " + Quote(dir / "src") + " && zip -q ../a.zip 'back\\slash.txt'"), 0);
  TVODIzOra zip;
  zip.SetZipName(dir / "a.zip");
  zip.SetDestDir(dir / "out");
  zip.DoAll = true;
  zip.RecreateDirs = true;
  EXPECT_EQ(zip.ExtractFiles(), 1);
  EXPECT_EQ(ReadFile(dir / "out/back\\slash.txt"), "from zip");
  EXPECT_EQ(zip.Entry(0).StoredName(), "back\\slash.txt");
  EXPECT_TRUE(zip.Entry(0).DirectoryName().empty());
}

// A DOS host's name made with Python's zipfile (create_system 0).
TEST(BackslashNames, APythonArchiveFromADosHostUsesItAsASeparator) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  ASSERT_EQ(testing::Run("python3 -c 'import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], \"w\")\n"
                         "i = zipfile.ZipInfo(\"dir\\\\file.txt\")\n"
                         "i.create_system = 0\n"
                         "z.writestr(i, \"dos\")\n"
                         "z.close()' " +
                         Quote(dir / "a.zip")),
            0);
  ASSERT_EQ(testing::Run(Quote(kCli) + " extract " + Quote(dir / "a.zip") + " -d " +
                         Quote(dir / "out") + " >/dev/null 2>&1"),
            0);
  EXPECT_EQ(ReadFile(dir / "out/dir/file.txt"), "dos");
  if (!HaveTool("unzip")) return;
  testing::Run("unzip -qo " + Quote(dir / "a.zip") + " -d " + Quote(dir / "uz") +
               " >/dev/null 2>&1");
  EXPECT_EQ(ReadFile(dir / "uz/dir/file.txt"), "dos");
}

}  // namespace
}  // namespace tarvex
