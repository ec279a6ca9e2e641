// SPDX-License-Identifier: MIT
// A file of 4.5 GiB (sparse, so it costs no disk until it is stored) in
// archives written by us and by Info-ZIP and Python, checked by the other
// side: sizes past 32 bits in Zip64 fields, and an entry whose local header
// lies past 4 GiB. The suite carries the ctest label "large"
// (`ctest -LE large` leaves it out).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr uint64_t kBigSize = 4608ull << 20;  // 4.5 GiB
const std::string kSmall = "the small file behind the big one\n";

inline int Shell(const std::string& command) {
  return testing::Run(command);
}

class Zip64Large : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        Shell("cd " + Quote(dir_.path()) + " && truncate -s " + std::to_string(kBigSize) + " big"),
        0);
    WriteFile(dir_ / "small", kSmall);
  }
  std::string Make(const std::string& command) {
    EXPECT_EQ(Shell("cd " + Quote(dir_.path()) + " && " + command + " >/dev/null 2>&1"), 0)
        << command;
    return dir_.path();
  }
  // Our reader: both sizes, and the entries tested (test big only when asked:
  // inflating 4.5 GiB takes a while).
  void CheckWithTarvex(const std::string& archive, bool testBig) {
    TVODIzOra zip;
    zip.SetZipName(archive);
    zip.ReadDirectory();
    ASSERT_EQ(zip.EntryCount(), 2);
    for (int i = 0; i < 2; ++i) {
      const bool big = zip.EntryName(i) == "big";
      EXPECT_EQ(zip.EntrySize(i), big ? kBigSize : kSmall.size());
      if (!big || testBig) {
        EXPECT_TRUE(zip.TestEntry(i)) << zip.EntryName(i);
      }
    }
  }
  TempDir dir_;
};

TEST_F(Zip64Large, DeflatedByUsReadByEveryPeer) {
  Make(Quote(kCli) + " add -l 1 z.zip big small");
  const std::string z = Quote(dir_ / "z.zip");
  CheckWithTarvex(dir_ / "z.zip", true);
  if (HaveTool("unzip")) {
    EXPECT_EQ(Shell("unzip -tqq " + z), 0);
  }
  if (HaveTool("7z")) {
    EXPECT_EQ(Shell("7z t " + z + " >/dev/null"), 0);
  }
  EXPECT_EQ(Capture("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                    "print(z.getinfo(\"big\").file_size, z.testzip())' " +
                    z),
            std::to_string(kBigSize) + " None\n");
  if (HaveTool("bsdtar")) {
    EXPECT_EQ(Shell("bsdtar -xOf " + z + " big | cmp -s - " + Quote(dir_ / "big")), 0);
  }
}

// Stored, the small file's local header lies past 4 GiB: its offset goes
// into the central header's Zip64 field.
TEST_F(Zip64Large, StoredByUsEntryPastFourGiBReadByEveryPeer) {
  Make(Quote(kCli) + " add -l 0 s.zip big small");
  const std::string s = Quote(dir_ / "s.zip");
  ASSERT_GT(fs::file_size(dir_ / "s.zip"), kBigSize);
  CheckWithTarvex(dir_ / "s.zip", false);
  if (HaveTool("unzip")) {
    EXPECT_EQ(Capture("unzip -p " + s + " small"), kSmall);
  }
  if (HaveTool("7z")) {
    EXPECT_EQ(Capture("7z e -so " + s + " small 2>/dev/null"), kSmall);
  }
  EXPECT_EQ(Capture("python3 -c 'import sys, zipfile; "
                    "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(\"small\").decode())' " +
                    s),
            kSmall);
  if (HaveTool("bsdtar")) {
    EXPECT_EQ(Capture("bsdtar -xOf " + s + " small"), kSmall);
  }
}

TEST_F(Zip64Large, InfoZipArchiveReadByUs) {
  if (!HaveTool("zip")) GTEST_SKIP() << "no Info-ZIP zip";
  Make("zip -q -1 iz.zip big small");
  CheckWithTarvex(dir_ / "iz.zip", true);
}

TEST_F(Zip64Large, PythonStoredArchiveReadByUs) {
  Make(
      "python3 -c 'import zipfile\n"
      "with zipfile.ZipFile(\"py.zip\", \"w\") as z:\n"
      "    z.write(\"big\")\n"
      "    z.write(\"small\")'");
  CheckWithTarvex(dir_ / "py.zip", false);
}

}  // namespace
}  // namespace tarvex
