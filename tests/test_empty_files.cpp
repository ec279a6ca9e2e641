// SPDX-License-Identifier: MIT
// An empty file is stored whatever the method: a library method's empty
// stream is 9 to 32 bytes of headers, and 7-Zip fails every xz entry holding
// one ("data after the end of the payload") while unzip skips them.
#include <gtest/gtest.h>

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

class EmptyFileMethod : public ::testing::TestWithParam<const char*> {};

TEST_P(EmptyFileMethod, EmptyFileIsStoredAndPassesThePeers) {
  TempDir dir;
  WriteFile(dir / "empty", "");
  WriteFile(dir / "text.txt", std::string(5000, 'a'));
  int status = -1;
  Capture("cd " + Quote(dir.path()) + " && " + Quote(kCli) +
              " add out.zip empty text.txt --method " + GetParam() + " 2>&1",
          &status);
  ASSERT_EQ(status, 0);
  // "name method compressed-size" of the empty entry, as Python reads it.
  EXPECT_EQ(Capture("python3 -c \"import zipfile,sys; i=zipfile.ZipFile(sys.argv[1])"
                    ".getinfo('empty'); print(i.compress_type, i.compress_size)\" " +
                    Quote(dir / "out.zip")),
            "0 0\n");
  Capture(Quote(kCli) + " test " + Quote(dir / "out.zip"), &status);
  EXPECT_EQ(status, 0);
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  Capture("7z t " + Quote(dir / "out.zip") + " 2>&1", &status);
  EXPECT_EQ(status, 0) << "7z t";
}

INSTANTIATE_TEST_SUITE_P(Methods, EmptyFileMethod,
                         ::testing::Values("store", "deflate", "bzip2", "lzma", "xz", "zstd"));

}  // namespace
}  // namespace tarvex
