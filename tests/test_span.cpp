// SPDX-License-Identifier: MIT
// Writing an archive as a split set of fixed-size parts (NAME.z01, NAME.z02,
// ..., NAME last), and reading the set back.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/tempdir.h"
#include "zip/format/zip_errors.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A linear congruential generator with a fixed seed, keeping the top byte of each step: the same
// bytes on every run, and hard to compress.
std::string Noise(size_t n) {
  std::string s;
  uint32_t x = 777;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  return s;
}

int64_t SizeOf(const std::string& path) {
  return static_cast<int64_t>(std::filesystem::file_size(path));
}

class SpanTest : public ::testing::Test {
 protected:
  // Pack level 0 stores data uncompressed, so volume sizes follow from the input size. Returns the
  // number of files added and records the name the set finally has.
  int WriteBlocks(const std::string& file, int64_t first, int64_t rest, bool saveConfig = false) {
    TZORAzi zip;
    zip.SetPackLevel(0);
    zip.MultiZipInfo().MultiMode = mmBlocks;
    zip.MultiZipInfo().FirstBlockSize = first;
    zip.MultiZipInfo().BlockSize = rest;
    zip.MultiZipInfo().SaveZipInfoOnFirstDisk = saveConfig;
    zip.SetZipName(t_ / "set.zip");
    zip.FilesList().Add(file);
    int added = zip.CompressFiles();
    zipName_ = zip.ZipName();
    return added;
  }
  TempDir t_;
  std::string zipName_;
};

TEST_F(SpanTest, BlocksHaveTheirSizesAndTheSetExtractsFromItsLastVolume) {
  const std::string data = Noise(180000);
  WriteFile(t_ / "src/big.bin", data);
  // 180000 bytes across a first block of 100000 and further blocks of 50000 give two full parts.
  // The remaining 30000 bytes plus headers and the directory go to set.zip.
  ASSERT_EQ(WriteBlocks(t_ / "src/big.bin", 100000, 50000), 1);
  EXPECT_EQ(zipName_, t_ / "set.zip");
  EXPECT_EQ(SizeOf(t_ / "set.z01"), 100000);
  EXPECT_EQ(SizeOf(t_ / "set.z02"), 50000);
  EXPECT_GT(SizeOf(t_ / "set.zip"), 180000 - 150000);
  EXPECT_FALSE(std::filesystem::exists(t_ / "set.z03"));

  // Only the last volume's name is given; the reader must find set.z01 and set.z02 itself.
  TVODIzOra reader;
  reader.SetZipName(t_ / "set.zip");
  reader.SetDestDir(t_ / "out");
  reader.DoAll = true;
  EXPECT_EQ(reader.ExtractFiles(), 1);
  EXPECT_EQ(ReadFile(t_ / "out/big.bin"), data);

  const std::string cli = std::string(TARVEX_BIN_DIR) + "/tarvex-cli";
  EXPECT_EQ(testing::Run(Quote(cli) + " extract " + Quote(t_ / "set.zip") + " -d " +
                         Quote(t_ / "cli") + " >/dev/null"),
            0);
  EXPECT_EQ(ReadFile(t_ / "cli/big.bin"), data);
}

// A local header that would end a volume starts the next one instead.
TEST_F(SpanTest, NoVolumeEndsWithALocalHeader) {
  // Files of 1960 to 1962 bytes with 2040-byte volumes put a file's end, and so the next local
  // header, near a volume boundary.
  for (int i = 0; i < 3; ++i) WriteFile(t_ / ("src/f" + std::to_string(i)), Noise(2000 - 40 + i));
  TZORAzi zip;
  zip.SetPackLevel(0);
  zip.MultiZipInfo().MultiMode = mmBlocks;
  zip.MultiZipInfo().FirstBlockSize = 2040;
  zip.MultiZipInfo().BlockSize = 2040;
  zip.SetZipName(t_ / "set.zip");
  zip.FilesList().Add(t_ / "src/f*");
  ASSERT_EQ(zip.CompressFiles(), 3);
  TVODIzOra reader;
  reader.SetZipName(zip.ZipName());
  reader.ReadDirectory();
  for (int i = 0; i < reader.EntryCount(); ++i) {
    const TZipHeaderInfo& e = reader.Entry(i);
    // The last disk is stored under the plain .zip name; the others are set.z0N, where N is one
    // more than the zero-based disk number.
    const bool last = static_cast<int>(e.DiskNumberStart) + 1 == reader.NumberOfDisks();
    const int64_t volumeSize =
        SizeOf(last ? t_ / "set.zip" : t_ / ("set.z0" + std::to_string(e.DiskNumberStart + 1)));
    // The fixed 30-byte local header plus the name must start and finish inside the volume that
    // holds the header.
    EXPECT_LT(e.LocalHeaderOffset + 30 + e.FileNameLength, volumeSize) << e.FullName();
  }
  reader.SetDestDir(t_ / "out");
  reader.DoAll = true;
  EXPECT_EQ(reader.ExtractFiles(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ReadFile(t_ / ("out/f" + std::to_string(i))),
              ReadFile(t_ / ("src/f" + std::to_string(i))));
}

TEST_F(SpanTest, ASingleBlockEndsUnderThePlainName) {
  WriteFile(t_ / "src/small.txt", "small file");
  // The small file fits in the first block, so no numbered part is written. Even with
  // SaveZipInfoOnFirstDisk set, no .zfc file appears, and the single volume is an ordinary zip.
  ASSERT_EQ(WriteBlocks(t_ / "src/small.txt", 100000, 50000, true), 1);
  EXPECT_EQ(zipName_, t_ / "set.zip");
  EXPECT_FALSE(std::filesystem::exists(t_ / "set.z01"));
  EXPECT_FALSE(std::filesystem::exists(t_ / "set.zfc"));
  EXPECT_EQ(testing::Run("unzip -tqq " + Quote(t_ / "set.zip") + " >/dev/null 2>&1"), 0);
}

TEST_F(SpanTest, ConfigurationFileHoldsTheDirectory) {
  WriteFile(t_ / "src/big.bin", Noise(180000));
  ASSERT_EQ(WriteBlocks(t_ / "src/big.bin", 100000, 50000, true), 1);
  // The .zfc file must be larger than one central directory header of 46 bytes plus an end record
  // of 22 bytes, and must begin with a central directory signature.
  const std::string zfc = ReadFile(t_ / "set.zfc");
  const std::string last = ReadFile(t_ / "set.zip");
  ASSERT_GT(zfc.size(), 22u + 46u);
  EXPECT_EQ(zfc.substr(0, 4), "PK\x01\x02");
  // The .zfc file is a copy of the last volume's tail.
  EXPECT_EQ(last.substr(last.size() - zfc.size()),
            zfc);  // directory and end record sit together at the end
}

// Spanning asks for the next disk through OnGetNextDisk; with none set, CompressFiles throws and
// no archive is created.
TEST_F(SpanTest, SpanningWithoutAHandlerIsRefused) {
  WriteFile(t_ / "src/a.txt", "a");
  TZORAzi zip;
  zip.MultiZipInfo().MultiMode = mmSpan;
  zip.OnGetNextDisk = nullptr;
  zip.SetZipName(t_ / "span.zip");
  zip.FilesList().Add(t_ / "src/a.txt");
  EXPECT_THROW(zip.CompressFiles(), EFatalUnzipError);
  EXPECT_FALSE(std::filesystem::exists(t_ / "span.zip"));
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// The CLI's --split and --first-size set the same block sizes as WriteBlocks does, and -l 0 stores
// the data, so the sizes come out exactly.
TEST(SpanCommandLine, AddSplitWritesBlocksThatExtract) {
  testing::TempDir t;
  const std::string data = Noise(180000);
  testing::WriteFile(t / "big.bin", data);
  const std::string cli = testing::Quote(std::string(TARVEX_BIN_DIR) + "/tarvex-cli");
  ASSERT_EQ(testing::Run("cd " + testing::Quote(t.path()) + " && " + cli +
                         " add set.zip big.bin -l 0 --split 50000 --first-size 100000 >/dev/null"),
            0);
  EXPECT_EQ(SizeOf(t / "set.z01"), 100000);
  EXPECT_EQ(SizeOf(t / "set.z02"), 50000);
  ASSERT_EQ(testing::Run(cli + " extract " + testing::Quote(t / "set.zip") + " -d " +
                         testing::Quote(t / "out") + " >/dev/null"),
            0);
  EXPECT_EQ(testing::ReadFile(t / "out/big.bin"), data);
  // A size with an unknown suffix makes the command fail.
  EXPECT_NE(testing::Run(cli + " add x.zip big.bin --split 10q >/dev/null 2>&1"), 0);
}

}  // namespace
}  // namespace tarvex
