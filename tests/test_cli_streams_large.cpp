// SPDX-License-Identifier: MIT
// A 5 GiB file (sparse: it costs no disk) streamed by add - through a pipe:
// the entry needs Zip64 sizes that the writer could not know before the
// data, so its local header carries a Zip64 field of zeros and its data
// descriptor 8-byte sizes. unzip, 7z, Python and we read it back. The suite
// carries the ctest label "large" (`ctest -LE large` leaves it out).
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::TempDir;
using testing::WriteFile;

constexpr uint64_t kBigSize = 5ull << 30;
// Zeros deflate about a thousandfold: the archive takes some 5 MiB.
constexpr uint64_t kRoomNeeded = 64ull << 20;

class StreamsLarge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    struct statvfs fs {};
    if (::statvfs(dir_->path().c_str(), &fs) != 0 ||
        static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < kRoomNeeded) {
      skip_ = "less than 64 MiB free in " + dir_->path() + " for the streamed archive";
      return;
    }
    const std::string cd = "cd " + Quote(dir_->path()) + " && ";
    if (testing::Run(cd + "truncate -s " + std::to_string(kBigSize) + " big") != 0) {
      skip_ = "the file system makes no sparse 5 GiB file";
      return;
    }
    WriteFile(*dir_ / "small", "the small file behind the big one\n");
    status_ = -1;
    Capture("bash -c " + Quote(cd + Quote(kCli) + " add -q - big small 2>err | cat > s.zip; " +
                               "exit ${PIPESTATUS[0]}"),
            &status_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(status_, 0) << testing::ReadFile(*dir_ / "err");
  }
  static std::string Archive() { return *dir_ / "s.zip"; }

  static TempDir* dir_;
  static std::string skip_;
  static int status_;
};

TempDir* StreamsLarge::dir_ = nullptr;
std::string StreamsLarge::skip_;
int StreamsLarge::status_ = -1;

TEST_F(StreamsLarge, Zip64SizesInTheDescriptorAsPythonReadsThem) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string script =
      "import struct, sys, zipfile\n"
      "raw = open(sys.argv[1], 'rb')\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist():\n"
      "    raw.seek(i.header_offset)\n"
      "    h = raw.read(30)\n"
      "    flags, nlen, xlen = struct.unpack('<H', h[6:8])[0], *struct.unpack('<HH', h[26:30])\n"
      "    extra = raw.read(nlen + xlen)[nlen:]\n"
      "    zip64 = extra[:2] == b'\\x01\\x00'\n"
      "    raw.seek(i.header_offset + 30 + nlen + xlen + i.compress_size)\n"
      "    d = raw.read(24)\n"
      "    if zip64: d = struct.unpack('<IIQQ', d)\n"
      "    else: d = struct.unpack('<IIII', d[:16])\n"
      "    sizes = d[1:] == (i.CRC, i.compress_size, i.file_size) if flags & 8 else None\n"
      "    print(i.filename, i.file_size, flags & 8, zip64, sizes)\n";
  WriteFile(*dir_ / "check.py", script);
  EXPECT_EQ(Capture("python3 " + Quote(*dir_ / "check.py") + " " + Quote(Archive()) + " 2>&1"),
            "big " + std::to_string(kBigSize) + " 8 True True\nsmall 34 0 False None\n");
}

TEST_F(StreamsLarge, UnzipTestsIt) {
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  int status = -1;
  const std::string out = Capture("unzip -t " + Quote(Archive()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
}

TEST_F(StreamsLarge, SevenZipTestsIt) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  int status = -1;
  const std::string out = Capture("7z t " + Quote(Archive()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  // The total of both files: the big one's size came through.
  EXPECT_NE(out.find(std::to_string(kBigSize + 34)), std::string::npos) << out;
}

TEST_F(StreamsLarge, WeTestItFromAPipe) {
  int status = -1;
  const std::string out = Capture("cat " + Quote(Archive()) + " | " + Quote(kCli) + " test - 2>&1",
                                  &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("(2 files tested)"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvex
