// SPDX-License-Identifier: MIT
// Names, times and links in other tools' archives, with 7-Zip as
// the control: the Unicode Path field of zip2/chinese.zip, the UTF-8 names
// of Go's utf8-*.zip, the 0x5455 and 0x000A times of Go's time-*.zip
// (restored to the second, whatever the time zone) and Go's symlink.zip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::TempDir;
using testing::TestData;
namespace fs = std::filesystem;

// Every file and link below dir with its modification time (links: their
// own) and, for links, the target.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& p : fs::recursive_directory_iterator(dir)) {
    if (p.is_directory() && !p.is_symlink()) continue;
    struct stat st {};
    ::lstat(p.path().c_str(), &st);
    std::string info = std::to_string(st.st_mtim.tv_sec);
    if (S_ISLNK(st.st_mode)) info += " -> " + fs::read_symlink(p.path()).string();
    out[fs::relative(p.path(), dir).string()] = info;
  }
  return out;
}

TEST(InteropNames, ChineseNameFromTheUnicodePathField) {
  TVODIzOra zip;
  zip.SetZipName(TestData("peers/zip2/chinese.zip"));
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 1);
  EXPECT_EQ(zip.EntryFullName(0), "七个房间.txt");
}

// The same names and times as 7-Zip gives: it reads the 0x5455 and 0x000A
// times (Info-ZIP unzip 6.0 ignores 0x000A and falls back to the local DOS
// time) and the Unicode Path field. Both run in a time zone far from UTC.
TEST(InteropNames, SameNamesTimesAndLinksAsThePeers) {
  const std::pair<const char*, const char*> cases[] = {
      {"go/time-22738.zip", "7z"},   {"go/time-7zip.zip", "7z"},   {"go/time-go.zip", "7z"},
      {"go/time-infozip.zip", "7z"}, {"go/time-osx.zip", "7z"},    {"go/time-win7.zip", "7z"},
      {"go/time-winrar.zip", "7z"},  {"go/time-winzip.zip", "7z"}, {"go/utf8-7zip.zip", "7z"},
      {"go/utf8-infozip.zip", "7z"}, {"go/utf8-osx.zip", "7z"},    {"go/utf8-winrar.zip", "7z"},
      {"go/utf8-winzip.zip", "7z"},  {"zip2/chinese.zip", "7z"}};
  for (const auto& [archive, tool] : cases) {
    if (!HaveTool(tool)) continue;
    TempDir dir;
    const std::string path = TestData(std::string("peers/") + archive);
    const std::string peer = std::string(tool) == "7z"
                                 ? "7z x -y -o" + Quote(dir / "peer") + " " + Quote(path)
                                 : "unzip -q -d " + Quote(dir / "peer") + " " + Quote(path);
    testing::Run("mkdir -p " + Quote(dir / "peer") + " && TZ=Pacific/Auckland LC_ALL=C.UTF-8 " +
                 peer + " >/dev/null 2>&1");
    testing::Run("TZ=Pacific/Auckland " + Quote(kCli) + " extract -d " + Quote(dir / "ours") + " " +
                 Quote(path) + " >/dev/null 2>&1");
    auto expected = Tree(dir / "peer");
    EXPECT_FALSE(expected.empty()) << archive;
    EXPECT_EQ(Tree(dir / "ours"), expected) << archive << " against " << tool;
  }
}

// Local headers with stand-in names ("File 2 - xx.txt") and Unicode Path
// fields, whose CRC is of the local bytes in some entries and of the central
// ones in others. 7-Zip and bsdtar read it; it is not damaged, and every
// name comes out in UTF-8 (7-Zip writes two of them as code page 437 bytes).
TEST(InteropNames, StandInLocalNamesWithUnicodePathFields) {
  TempDir dir;
  int status = 0;
  const std::string archive = TestData("peers/libarchive/test_read_format_zip_7075_utf8_paths.zip");
  std::string out = testing::Capture(Quote(kCli) + " test " + Quote(archive) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  testing::Run(Quote(kCli) + " extract -d " + Quote(dir / "ours") + " " + Quote(archive) +
               " >/dev/null 2>&1");
  std::vector<std::string> names;
  for (const auto& [name, info] : Tree(dir / "ours")) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"File 1.txt", "File 2 - ö.txt", "File 3 - ä.txt",
                                             "File 4 - å.txt"}));
}

// Go's symlink.zip holds "symlink -> ../target": unzip makes that link, we
// refuse it because it leads out of the destination.
TEST(InteropNames, GoSymlinkLeadingOutIsRefused) {
  TempDir dir;
  int status = 0;
  std::string out = testing::Capture(Quote(kCli) + " extract -d " + Quote(dir / "ours") + " " +
                                         Quote(TestData("peers/go/symlink.zip")) + " 2>&1",
                                     &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("link to ../target leads outside the destination"), std::string::npos) << out;
  EXPECT_TRUE(Tree(dir / "ours").empty());
}

}  // namespace
}  // namespace tarvex
