// SPDX-License-Identifier: MIT
// `tarvex-cli add --method`: every method we write is read back by us and by
// the peers byte for byte, and a file that does not get smaller is stored
// whatever the method (not left deflate-framed and larger).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/support/cli.h"
#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::RandomBytes;
using testing::TempDir;
using testing::WriteFile;

std::string Words(size_t size) {
  std::mt19937 rng(3);
  static const char* kWords[] = {"alpha ", "beta ", "gamma ", "delta ", "zip\n"};
  std::string s;
  while (s.size() < size) s += kWords[rng() % 5];
  return s;
}

// Writes the sample files and an archive of them; returns the status of add.
int MakeArchive(const TempDir& dir, const std::string& options) {
  WriteFile(dir / "text.txt", Words(400000));
  WriteFile(dir / "noise.bin", RandomBytes(300000, 5));  // several deflate blocks
  WriteFile(dir / "tiny.txt", "hi");
  int status = -1;
  // Without a terminal (setsid): a password question fails instead of waiting.
  Capture("cd " + Quote(dir.path()) + " && setsid -w " + Quote(kCli) +
              " add out.zip text.txt noise.bin tiny.txt " + options + " 2>&1",
          &status);
  return status;
}

// "name method size compressed" per entry, as Python's zipfile reads them.
std::string Entries(const TempDir& dir) {
  return Capture(
      "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
      "print(' '.join('%s:%d:%d' % (i.filename, i.compress_type, "
      "i.compress_size == i.file_size) for i in z.infolist()))\" " +
      Quote(dir / "out.zip"));
}

struct MethodCase {
  const char* option;
  int number;
};

class WriteMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(WriteMethod, OursAndPeersReadItAndNoiseIsStored) {
  const MethodCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(MakeArchive(dir, std::string("-l 9 --method ") + c.option), 0);
  EXPECT_EQ(Entries(dir),
            "text.txt:" + std::to_string(c.number) + ":0 noise.bin:0:1 tiny.txt:0:1\n");
  int status = -1;
  Capture(Quote(kCli) + " test " + Quote(dir / "out.zip"), &status);
  EXPECT_EQ(status, 0);
  if (HaveTool("7z")) {
    Capture("7z t " + Quote(dir / "out.zip"), &status);
    EXPECT_EQ(status, 0) << "7z t";
  }
  if (HaveTool("bsdtar")) {
    Capture("mkdir " + Quote(dir / "x") + " && bsdtar -xf " + Quote(dir / "out.zip") + " -C " +
                Quote(dir / "x") + " && cmp " + Quote(dir / "x/text.txt") + " " +
                Quote(dir / "text.txt") + " && cmp " + Quote(dir / "x/noise.bin") + " " +
                Quote(dir / "noise.bin"),
            &status);
    EXPECT_EQ(status, 0) << "bsdtar";
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, WriteMethod,
                         ::testing::Values(MethodCase{"deflate", 8}, MethodCase{"bzip2", 12},
                                           MethodCase{"lzma", 14}, MethodCase{"xz", 95},
                                           MethodCase{"zstd", 93}, MethodCase{"ppmd", 98}),
                         [](const auto& info) { return std::string(info.param.option); });

TEST(WriteMethodStore, StoreMethodStoresEverything) {
  TempDir dir;
  ASSERT_EQ(MakeArchive(dir, "--method store"), 0);
  EXPECT_EQ(Entries(dir), "text.txt:0:1 noise.bin:0:1 tiny.txt:0:1\n");
}

TEST(WriteMethodStore, EncryptedNoiseFallsBackToStoredAndStillDecrypts) {
  TempDir dir;
  ASSERT_EQ(MakeArchive(dir, "--password pw --encrypt zipcrypto"), 0);
  int status = -1;
  Capture("unzip -tq -P pw " + Quote(dir / "out.zip"), &status);
  EXPECT_EQ(status, 0);
  // Stored, but each entry carries the 12-byte encryption header.
  EXPECT_EQ(Entries(dir), "text.txt:8:0 noise.bin:0:0 tiny.txt:0:0\n");
}

TEST(WriteMethodStore, UnknownMethodIsAUsageError) {
  TempDir dir;
  EXPECT_EQ(MakeArchive(dir, "--method lz4"), 2);
  EXPECT_EQ(MakeArchive(dir, "--encrypt aes512 --password x"), 2);
  EXPECT_EQ(MakeArchive(dir, "--encrypt aes128"), 2);  // nothing to encrypt with
}

}  // namespace
}  // namespace tarvex
