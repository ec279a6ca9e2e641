// SPDX-License-Identifier: MIT
// Split sets of other tools, made at test time: Info-ZIP `zip -s` (x.z01,
// x.z02, ... x.zip, the layout WinZip writes too) and 7-Zip `7z -v` (one
// archive cut into x.zip.001, x.zip.002, ...). Each opens from any of its
// files and extracts to the bytes that went in.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "zip/vodizora.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

inline int Shell(const std::string& command) {
  return testing::Run(command);
}

// Incompressible files, so that 64 KiB volumes cut through entries.
std::vector<std::pair<std::string, std::string>> MakeTree(const TempDir& dir) {
  std::mt19937 random(12449);
  std::vector<std::pair<std::string, std::string>> files;
  fs::create_directories(dir / "t/sub");
  for (const char* name : {"t/a.bin", "t/sub/b.bin", "t/c.txt"}) {
    std::string data(name[2] == 'c' ? 300 : 90000, '\0');
    for (char& c : data) c = static_cast<char>(random());
    WriteFile(dir / name, data);
    files.emplace_back(std::string(name).substr(2), data);
  }
  return files;
}

struct SetCase {
  const char* name;
  const char* tool;
  const char* command;  // run in the test folder; makes the set from t/
};

class SplitSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(SplitSet, OpensFromEveryVolumeAndExtractsTheFiles) {
  if (!HaveTool(GetParam().tool)) GTEST_SKIP() << "no " << GetParam().tool;
  TempDir dir;
  const auto files = MakeTree(dir);
  ASSERT_EQ(Shell("cd " + Quote(dir.path()) + " && " + GetParam().command + " >/dev/null"), 0);
  fs::remove_all(dir / "t");
  std::vector<std::string> volumes;
  for (const auto& f : fs::directory_iterator(dir.path()))
    if (f.path().filename().string().rfind("set.", 0) == 0) volumes.push_back(f.path());
  ASSERT_GE(volumes.size(), 3u) << "the set was not split";
  for (const std::string& volume : volumes) {
    SCOPED_TRACE(volume);
    const std::string out = dir / ("out-" + fs::path(volume).filename().string());
    fs::create_directories(out);
    TVODIzOra zip;
    zip.SetZipName(volume);
    zip.ReadDirectory();
    EXPECT_EQ(zip.EntryCount(), 5);  // three files and the folders t/ and t/sub/
    zip.SetDestDir(out);
    zip.RecreateDirs = true;
    zip.DoAll = true;
    zip.OverwriteMode = Always;
    zip.ExtractFiles();
    for (const auto& [name, data] : files)
      EXPECT_TRUE(ReadFile(out + "/t/" + name) == data) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, SplitSet,
                         ::testing::Values(SetCase{"InfoZip", "zip", "zip -q -r -s 64k set.zip t"},
                                           SetCase{"SevenZip", "7z",
                                                   "7z a -tzip -mx=1 -v64k set.zip t"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Assign copies the event handlers, the default volume request among them.
// That request must work on the component that raises it: run on the
// component it was copied from, it named the volumes after that one's set
// (none) and, once that component was gone, read freed memory.
TEST(SplitSetAssign, CopiedReaderFindsTheVolumesAfterTheOriginalIsGone) {
  if (!HaveTool("zip")) GTEST_SKIP() << "no zip";
  TempDir dir;
  const auto files = MakeTree(dir);
  ASSERT_EQ(Shell("cd " + Quote(dir.path()) + " && zip -q -r -s 64k set.zip t >/dev/null"), 0);
  TVODIzOra copy;
  {
    TVODIzOra original;
    original.RecreateDirs = true;
    original.DoAll = true;
    copy.Assign(original);
  }
  copy.SetZipName(dir / "set.zip");
  copy.SetDestDir(dir / "out");
  copy.ExtractFiles();
  for (const auto& [name, data] : files)
    EXPECT_TRUE(ReadFile(dir / ("out/t/" + name)) == data) << name;
}

// From volume 100 on Info-ZIP's extensions get a third digit (x.z99,
// x.z100); a set that long must read from its last file and from x.z100.
TEST(SplitSetLong, InfoZipSetBeyondNinetyNineVolumes) {
  if (!HaveTool("zip")) GTEST_SKIP() << "no zip";
  TempDir dir;
  std::mt19937 random(100);
  std::string data(102 * 65536, '\0');
  for (char& c : data) c = static_cast<char>(random());
  WriteFile(dir / "big.bin", data);
  ASSERT_EQ(Shell("cd " + Quote(dir.path()) + " && zip -q -s 64k set.zip big.bin >/dev/null"), 0);
  fs::remove(dir / "big.bin");
  ASSERT_TRUE(fs::exists(dir / "set.z100")) << "the set has fewer than 100 volumes";
  for (const char* volume : {"set.zip", "set.z100"}) {
    SCOPED_TRACE(volume);
    const std::string out = dir / (std::string("out-") + volume);
    fs::create_directories(out);
    TVODIzOra zip;
    zip.SetZipName(dir / volume);
    zip.ReadDirectory();
    ASSERT_EQ(zip.EntryCount(), 1);
    zip.SetDestDir(out);
    zip.DoAll = true;
    zip.OverwriteMode = Always;
    EXPECT_EQ(zip.ExtractFiles(), 1);
    EXPECT_TRUE(ReadFile(out + "/big.bin") == data);
  }
}

// An archive read from 7-Zip's parts is one archive cut in pieces: a rewrite
// would put a whole archive under the first part's name, so it is refused.
TEST(SplitSetUpdate, SevenZipPartsAreNotRewritten) {
  if (!HaveTool("7z")) GTEST_SKIP() << "no 7z";
  TempDir dir;
  MakeTree(dir);
  ASSERT_EQ(Shell("cd " + Quote(dir.path()) + " && 7z a -tzip -mx=1 -v64k set.zip t >/dev/null"),
            0);
  const std::string first = ReadFile(dir / "set.zip.001");
  WriteFile(dir / "new.txt", "new");
  TZORAzi zip;
  zip.SetZipName(dir / "set.zip.001");
  zip.FilesList().Add(dir / "new.txt");
  EXPECT_ANY_THROW(zip.CompressFiles());
  EXPECT_TRUE(ReadFile(dir / "set.zip.001") == first);
}

}  // namespace
}  // namespace tarvex
