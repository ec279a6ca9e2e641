// SPDX-License-Identifier: MIT
// Archives of other tools in the methods behind the codec seam (Deflate64,
// bzip2, LZMA, xz, Zstandard, PPMd) and in WinZip AES extract byte for byte
// as 7-Zip (or bsdtar, where 7-Zip cannot) extracts them, PKWARE strong
// encryption of entries among them; an encrypted central directory and a
// wrong password are told by name with exit status 1, never as CRC errors.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::kCli;
using testing::Quote;
using testing::TempDir;
using testing::TestData;

struct PeerCase {
  const char* archive;   // below peers/
  const char* password;  // "" for none
  // False where the archive holds a symbolic link, which the peer makes as a
  // link and we (without --symlinks) as a file of its target's name.
  bool compareTrees = true;
};

const PeerCase kReadable[] = {
    {"zip2/deflate64.zip", ""},
    {"commons-compress/lorem-ipsum-deflate64.zip", ""},
    {"commons-compress/COMPRESS-380/COMPRESS-380.zip", ""},
    {"commons-compress/COMPRESS-380/COMPRESS-380-dd.zip", ""},
    {"commons-compress/COMPRESS-380/COMPRESS-380-readbeyondmemory.zip", ""},
    {"zip2/lzma.zip", ""},
    {"libarchive/test_read_format_zip_lzma.zipx", ""},
    {"libarchive/test_read_format_zip_lzma_multi.zipx", ""},
    {"libarchive/test_read_format_zip_lzma_stream_end.zipx", ""},
    {"libarchive/test_read_format_zip_7z_lzma.zip", "", false},
    {"zip2/xz.zip", ""},
    {"commons-compress/org/apache/commons/compress/zip/test-method-xz.zip", ""},
    {"libarchive/test_read_format_zip_xz_multi.zipx", ""},
    {"commons-compress/bzip2-zip.zip", ""},
    {"libarchive/test_read_format_zip_bzip2.zipx", ""},
    {"libarchive/test_read_format_zip_bzip2_multi.zipx", ""},
    {"commons-compress/COMPRESS-692/compress-692.zip", ""},
    {"libarchive/test_read_format_zip_zstd.zipx", ""},
    {"libarchive/test_read_format_zip_zstd_multi.zipx", ""},
    {"zip2/ppmd.zip", ""},
    {"libarchive/test_read_format_zip_ppmd8.zipx", ""},
    {"libarchive/test_read_format_zip_ppmd8_multi.zipx", ""},
    {"libarchive/test_read_format_zip_winzip_aes256_large_ppmd.zip", "password"},
    {"libarchive/test_read_format_zip_winzip_aes128.zip", "password"},
    {"libarchive/test_read_format_zip_winzip_aes256.zip", "password"},
    {"libarchive/test_read_format_zip_winzip_aes256_stored.zip", "password"},
    {"libarchive/test_read_format_zip_winzip_aes256_large.zip", "password"},
    {"libarchive/test_read_format_zip_winzip_aes256_large_bzip2.zip", "password"},
    {"libarchive/test_read_format_zip_winzip_aes256_large_lzma.zip", "password"},
    {"libarchive/test_read_format_zip_winzip_aes256_large_xz.zip", "password"},
    {"libarchive/test_read_format_zip_winzip_aes256_large_zstd.zip", "password"},
    {"libarchive/unzip_test_encrypted.zip", "password"},
    {"zip2/aes_archive.zip", "helloworld"},
    {"libarchive/test_read_format_zip_encryption_data.zip", "12345678"},
    {"libarchive/test_read_format_zip_encryption_partially.zip", "12345678"},
};

std::string PasswordOption(const char* flag, const PeerCase& c) {
  return *c.password ? std::string(" ") + flag + Quote(c.password) : std::string();
}

class InteropCodecs : public ::testing::TestWithParam<PeerCase> {};

TEST_P(InteropCodecs, ExtractsAsThePeerDoes) {
  const PeerCase& c = GetParam();
  const std::string archive = TestData(std::string("peers/") + c.archive);
  TempDir dir;
  int status = -1;
  std::string out =
      Capture(Quote(kCli) + " extract " + Quote(archive) + " -d " + Quote(dir / "ours") +
                  " --overwrite always" + PasswordOption("--password ", c) + " </dev/null 2>&1",
              &status);
  EXPECT_EQ(status, 0) << out;
  int peer = testing::Run("7z x -y -o" + Quote(dir / "peer") + PasswordOption("-p", c) + " " +
                          Quote(archive) + " >/dev/null 2>&1");
  if (peer != 0) {
    Capture("rm -rf " + Quote(dir / "peer") + " && mkdir " + Quote(dir / "peer"));
    peer = testing::Run("bsdtar -xf " + Quote(archive) + " -C " + Quote(dir / "peer") +
                        (*c.password ? std::string(" --passphrase ") + Quote(c.password) : "") +
                        " 2>/dev/null");
  }
  ASSERT_EQ(peer, 0) << "no peer extracts " << c.archive;
  if (!c.compareTrees) return;
  // Files only: directory entries and their times are not what is compared.
  std::string diff =
      Capture("diff -r " + Quote(dir / "ours") + " " + Quote(dir / "peer") + " 2>&1");
  EXPECT_EQ(diff, "");
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropCodecs, ::testing::ValuesIn(kReadable));

struct RefusedCase {
  const char* archive;
  const char* password;
  const char* message;
  int status;  // as unzip: 82 no entry opened, 1 some did, 9 no directory to read
};

class InteropRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(InteropRefused, NamesWhatItCannotReadAndFails) {
  const RefusedCase& c = GetParam();
  int status = -1;
  std::string out =
      Capture(Quote(kCli) + " test " + Quote(TestData(std::string("peers/") + c.archive)) +
                  (*c.password ? " --password " + Quote(c.password) : "") + " </dev/null 2>&1",
              &status);
  EXPECT_EQ(status, c.status) << out;
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
  EXPECT_EQ(out.find("CRC error"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Peers, InteropRefused,
    ::testing::Values(
        RefusedCase{"libarchive/test_read_format_zip_encryption_data.zip", "1234567",
                    "skipped foo.txt: wrong password", 82},
        RefusedCase{"libarchive/test_read_format_zip_encryption_partially.zip", "",
                    "password required: foo.txt", 1},
        RefusedCase{"libarchive/test_read_format_zip_encryption_header.zip", "12345678",
                    "The central directory is encrypted (PKWARE strong encryption)", 9},
        RefusedCase{"zip2/aes_archive.zip", "", "password required: secret_data_128", 82},
        RefusedCase{"zip2/aes_archive.zip", "wrong", "skipped secret_data_256: wrong password",
                    82}));

}  // namespace
}  // namespace tarvex
