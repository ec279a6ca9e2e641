// SPDX-License-Identifier: MIT
// Split sets we write are the ones Info-ZIP's `zip -s` writes (NAME.z01,
// NAME.z02, ..., NAME.zip last, the split signature at the start of the
// first part): 7-Zip tests them from NAME.zip and `zip -s 0` joins them.
// Numbered parts NAME.001 ... NAME.007 with no NAME.zip would be read by
// 7-Zip as a plain byte split and by nobody else. Any part opens the set,
// ours, zip -s's, and numbered sets of that older layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

std::string Noise(size_t size) {
  std::mt19937 random(4711);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// Runs a command in dir; returns its status, output in out.
int In(const TempDir& dir, const std::string& command, std::string* out = nullptr) {
  int status = -1;
  std::string text = Capture("cd " + Quote(dir.path()) + " && " + command + " 2>&1", &status);
  if (out) *out = text;
  return status;
}

std::vector<std::string> Parts(const TempDir& dir, const std::string& prefix) {
  std::vector<std::string> parts;
  for (const auto& f : fs::directory_iterator(dir.path()))
    if (f.path().filename().string().rfind(prefix, 0) == 0) parts.push_back(f.path());
  return parts;
}

// Opens the set at one of its files and extracts it to out.
void ExtractFrom(const std::string& volume, const std::string& out, const std::string& data) {
  SCOPED_TRACE(volume);
  TVODIzOra zip;
  zip.SetZipName(volume);
  zip.ReadDirectory();
  ASSERT_EQ(zip.EntryCount(), 1);
  zip.SetDestDir(out);
  zip.DoAll = true;
  zip.OverwriteMode = Always;
  EXPECT_EQ(zip.ExtractFiles(), 1);
  EXPECT_TRUE(ReadFile(out + "/big.bin") == data);
}

class OurSplitSet : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = Noise(650000);
    WriteFile(dir_ / "big.bin", data_);
    std::string out;
    ASSERT_EQ(In(dir_, Quote(kCli) + " add sp.zip big.bin --split 100k", &out), 0) << out;
  }
  TempDir dir_;
  std::string data_;
};

TEST_F(OurSplitSet, IsNamedAndLaidOutAsZipSplitsIt) {
  EXPECT_TRUE(fs::exists(dir_ / "sp.zip"));
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(fs::file_size(dir_ / ("sp.z0" + std::to_string(n))), 102400u) << n;
  EXPECT_FALSE(fs::exists(dir_ / "sp.z07"));
  EXPECT_FALSE(fs::exists(dir_ / "sp.001"));
  EXPECT_EQ(ReadFile(dir_ / "sp.z01").substr(0, 4), std::string("PK\x07\x08", 4));
}

TEST_F(OurSplitSet, SevenZipTestsItFromItsZipFile) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  std::string out;
  EXPECT_EQ(In(dir_, "7z t sp.zip", &out), 0) << out;
  EXPECT_NE(out.find("Everything is Ok"), std::string::npos) << out;
}

TEST_F(OurSplitSet, ZipJoinsItIntoAnArchiveUnzipPasses) {
  if (!HaveTool("zip") || !HaveTool("unzip")) GTEST_SKIP() << "zip or unzip is not installed";
  std::string out;
  ASSERT_EQ(In(dir_, "zip -s 0 sp.zip --out joined.zip", &out), 0) << out;
  EXPECT_EQ(In(dir_, "unzip -t joined.zip", &out), 0) << out;
  ASSERT_EQ(In(dir_, "unzip -q joined.zip -d j", &out), 0) << out;
  EXPECT_TRUE(ReadFile(dir_ / "j/big.bin") == data_);
}

TEST_F(OurSplitSet, WeTestItAndOpenItFromEveryPart) {
  std::string out;
  EXPECT_EQ(In(dir_, Quote(kCli) + " test sp.zip", &out), 0) << out;
  EXPECT_EQ(In(dir_, Quote(kCli) + " test sp.z03", &out), 0) << out;
  for (const std::string& part : Parts(dir_, "sp."))
    ExtractFrom(part, dir_ / ("out-" + fs::path(part).filename().string()), data_);
}

// The numbered block files we wrote before: NAME.001 ... with the end
// record in the last. Any of them opens the set.
TEST_F(OurSplitSet, OlderNumberedSetsStillOpenFromEveryPart) {
  for (int n = 1; n <= 6; ++n)
    fs::rename(dir_ / ("sp.z0" + std::to_string(n)), dir_ / ("old.00" + std::to_string(n)));
  fs::rename(dir_ / "sp.zip", dir_ / "old.007");
  const std::vector<std::string> parts = Parts(dir_, "old.");
  ASSERT_EQ(parts.size(), 7u);
  for (const std::string& part : parts)
    ExtractFrom(part, dir_ / ("out-" + fs::path(part).filename().string()), data_);
  std::string out;
  EXPECT_EQ(In(dir_, Quote(kCli) + " test old.001", &out), 0) << out;
}

TEST(ZipSplitSet, ReadsBackThroughOurTestAndExtract) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  TempDir dir;
  const std::string data = Noise(650000);
  WriteFile(dir / "big.bin", data);
  std::string out;
  ASSERT_EQ(In(dir, "zip -q -s 100k zs.zip big.bin", &out), 0) << out;
  ASSERT_TRUE(fs::exists(dir / "zs.z01"));
  fs::remove(dir / "big.bin");
  for (const char* volume : {"zs.zip", "zs.z02"}) {
    SCOPED_TRACE(volume);
    EXPECT_EQ(In(dir, Quote(kCli) + " test " + volume, &out), 0) << out;
    const std::string dest = dir / (std::string("x-") + volume);
    EXPECT_EQ(In(dir, Quote(kCli) + " extract " + volume + " -d " + Quote(dest), &out), 0) << out;
    EXPECT_TRUE(ReadFile(dest + "/big.bin") == data);
  }
}

}  // namespace
}  // namespace tarvex
