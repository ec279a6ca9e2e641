// SPDX-License-Identifier: MIT
// WinZip AES through tarvex-cli: what we write passes 7-Zip's test and
// extracts byte for byte with 7-Zip and bsdtar; a wrong password, a flipped
// data byte and a missing password each get their own message.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/cli.h"
#include "tests/support/random_bytes.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::CliResult;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::RandomBytes;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

std::string Sample() {
  std::mt19937 rng(9);
  std::string s;
  while (s.size() < 100000) s += std::to_string(rng() % 1000) + " words of text\n";
  return s;
}

// An archive of one compressible file, written by us with the options given.
void MakeArchive(const TempDir& dir, const std::string& options) {
  WriteFile(dir / "data.txt", Sample());
  CliResult r =
      RunCli("add -j " + Quote(dir / "aes.zip") + " " + Quote(dir / "data.txt") + " " + options);
  ASSERT_EQ(r.status, 0) << r.out;
}

class AesWrite : public ::testing::TestWithParam<const char*> {};

TEST_P(AesWrite, SevenZipAndBsdtarReadWhatWeWrite) {
  TempDir dir;
  MakeArchive(dir, std::string("--password 'pa ss' --encrypt ") + GetParam());
  CliResult listing = RunCli("list -v " + Quote(dir / "aes.zip"));
  const std::string bits = std::string(GetParam()).substr(3);
  EXPECT_NE(listing.out.find("deflated   AES-" + bits + " (AE-2)"), std::string::npos)
      << listing.out;
  EXPECT_EQ(RunCli("test --password 'pa ss' " + Quote(dir / "aes.zip")).status, 0);
  if (HaveTool("7z")) {
    int status = -1;
    Capture("7z t '-ppa ss' " + Quote(dir / "aes.zip"), &status);
    EXPECT_EQ(status, 0) << "7z t";
    Capture("7z x '-ppa ss' -o" + Quote(dir / "7z") + " " + Quote(dir / "aes.zip"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(testing::ReadFile(dir / "7z/data.txt") == Sample());
  }
  if (HaveTool("bsdtar")) {
    int status = -1;
    Capture("mkdir " + Quote(dir / "bt") + " && bsdtar -xf " + Quote(dir / "aes.zip") +
                " --passphrase 'pa ss' -C " + Quote(dir / "bt"),
            &status);
    EXPECT_EQ(status, 0) << "bsdtar";
    EXPECT_TRUE(testing::ReadFile(dir / "bt/data.txt") == Sample());
  }
}

INSTANTIATE_TEST_SUITE_P(Strengths, AesWrite, ::testing::Values("aes128", "aes192", "aes256"));

TEST(AesCli, PasswordAloneWritesAes256) {
  TempDir dir;
  MakeArchive(dir, "--password pw");
  EXPECT_NE(RunCli("list -v " + Quote(dir / "aes.zip")).out.find("AES-256 (AE-2)"),
            std::string::npos);
}

// An entry carried into a rewritten archive keeps its central 0x9901 field;
// without it 7-Zip takes the entry for one with a wrong password.
TEST(AesCli, EntryKeptByAnUpdateStaysReadableByPeers) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  TempDir dir;
  MakeArchive(dir, "--password pw");
  WriteFile(dir / "more.txt", "more");
  ASSERT_EQ(
      RunCli("add -j " + Quote(dir / "aes.zip") + " " + Quote(dir / "more.txt") + " --password pw")
          .status,
      0);
  int status = -1;
  std::string out = Capture("7z t -ppw " + Quote(dir / "aes.zip") + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
}

TEST(AesCli, IncompressibleFileUnderAesFallsBackToStoredAndStillDecrypts) {
  TempDir dir;
  const std::string noise = RandomBytes(200000, 4);
  WriteFile(dir / "noise.bin", noise);
  ASSERT_EQ(
      RunCli("add -j " + Quote(dir / "n.zip") + " " + Quote(dir / "noise.bin") + " --password pw")
          .status,
      0);
  EXPECT_NE(RunCli("list -v " + Quote(dir / "n.zip")).out.find("stored     AES-256"),
            std::string::npos);
  EXPECT_EQ(RunCli("test --password pw " + Quote(dir / "n.zip")).status, 0);
}

TEST(AesCli, WrongPasswordTamperingAndNoPasswordEachHaveTheirMessage) {
  TempDir dir;
  MakeArchive(dir, "--password right");
  CliResult wrong = RunCli("test --password wrong " + Quote(dir / "aes.zip"));
  EXPECT_EQ(wrong.status, 82);
  EXPECT_NE(wrong.out.find("skipped data.txt: wrong password"), std::string::npos) << wrong.out;

  CliResult none = RunCli("extract " + Quote(dir / "aes.zip") + " -d " + Quote(dir / "out"));
  EXPECT_EQ(none.status, 82);
  EXPECT_NE(none.out.find("password required: data.txt"), std::string::npos) << none.out;

  // Flip one byte in the middle of the encrypted data: the verifier still
  // matches, the authentication code does not.
  Capture(
      "python3 -c \"import sys; p=sys.argv[1]; d=bytearray(open(p,'rb').read()); "
      "d[len(d)//3]^=1; open(p,'wb').write(d)\" " +
      Quote(dir / "aes.zip"));
  CliResult tampered =
      RunCli("extract --password right " + Quote(dir / "aes.zip") + " -d " + Quote(dir / "out"));
  EXPECT_EQ(tampered.status, 2);
  EXPECT_NE(tampered.out.find("skipped data.txt: wrong password or damaged entry"),
            std::string::npos)
      << tampered.out;
  EXPECT_EQ(tampered.out.find("CRC"), std::string::npos) << tampered.out;
  EXPECT_FALSE(testing::Run("test -e " + Quote(dir / "out/data.txt")) == 0)
      << "a tampered entry must not be left on disk";
}

// libcrypto costs every process that maps it about 1.6 MiB, so it is opened
// only by runs that encrypt or decrypt. The dynamic loader's trace says which
// libraries a run mapped and whether at start or on request.
TEST(AesCli, LibcryptoIsMappedOnlyByRunsWithAPassword) {
  TempDir dir;
  WriteFile(dir / "data.txt", Sample());
  ASSERT_EQ(RunCli("add -j " + Quote(dir / "plain.zip") + " " + Quote(dir / "data.txt")).status, 0);
  MakeArchive(dir, "--password pw");
  struct Case {
    const char* what;
    std::string args;
    bool maps;
  };
  const Case cases[] = {
      {"test without a password", "test " + Quote(dir / "plain.zip"), false},
      {"add without a password",
       "add -j " + Quote(dir / "more.zip") + " " + Quote(dir / "data.txt"), false},
      {"list of an AES archive", "list -v " + Quote(dir / "aes.zip"), false},
      {"test with a password", "test --password pw " + Quote(dir / "aes.zip"), true},
      {"add with a password",
       "add -j --password pw " + Quote(dir / "new.zip") + " " + Quote(dir / "data.txt"), true},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string trace = Capture(
        "LD_DEBUG=files " + Quote(kCli) + " " + c.args + " </dev/null 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 0) << c.what;
    const bool maps = trace.find("libcrypto.so") != std::string::npos;
    EXPECT_EQ(maps, c.maps) << c.what;
    if (maps) {
      EXPECT_NE(trace.find("dynamically loaded"), std::string::npos) << c.what;
    }
  }
}

}  // namespace
}  // namespace tarvex
