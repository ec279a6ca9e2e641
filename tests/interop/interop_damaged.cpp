// SPDX-License-Identifier: MIT
// Damaged archives from other projects' test suites: the crash reproducers
// and raw seeds of Go's reader fuzzing, and the broken samples of libarchive,
// Commons Compress and the Rust zip crate. None may crash the reader, and
// none that the peers refuse may pass `tarvex-cli test`; each fault is
// named by the message the reader gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"
#include "zip/vodizora.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::CliStatus;
using testing::HaveTool;
using testing::Quote;
using testing::TempDir;
using testing::TestData;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(dir))
    if (f.is_regular_file()) files.push_back(f.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(InteropDamaged, GoCrashReproducersEndWithAnErrorInsteadOfACrash) {
  std::vector<std::string> files = FilesIn(TestData("peers/go/FuzzReader-enc-crashers"));
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) {
    TVODIzOra zip;
    zip.DoProcessMessages = false;
    zip.Password = "password";
    try {
      zip.SetZipName(f);
      zip.ReadDirectory();
      for (int i = 0; i < zip.EntryCount(); ++i) zip.SetEntrySelected(i, true);
      if (zip.EntryCount() > 0) zip.TestEntry(-1);
    } catch (const Exception&) {
    }
    std::string out;
    EXPECT_EQ(CliStatus("test " + Quote(f), out), 2) << f << "\n" << out;
  }
}

TEST(InteropDamaged, NamedFaultsOfPeerSamples) {
  struct Case {
    const char* archive;
    const char* message;  // part of the output of `tarvex-cli test`
  } cases[] = {
      {"peers/go/go_inline_issue11146_trunc_dd.zip", "has an empty name"},
      {"peers/libarchive/unzip_test_t_bad.zip", "extra field longer than its record: test_basic/a"},
      {"peers/commons-compress/COMPRESS-227.zip", "two central records name one local header"},
      {"peers/zip2/invalid_offset.zip", "entries were found from their local headers"},
      {"peers/libarchive/test_read_format_zip_size_exceeds_declared_deflate.zip",
       "entry data longer than its declared size: first"},
      {"peers/commons-compress/org/apache/commons/compress/zip/ZipFile-method.zip",
       "sizes of a stored entry differ: a.txt"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(CliStatus("test " + Quote(TestData(c.archive)), out), 2) << c.archive << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.archive << "\n" << out;
    EXPECT_EQ(out.find("No errors detected"), std::string::npos) << c.archive << "\n" << out;
  }
  for (const std::string& f : FilesIn(TestData("peers/go/FuzzReader-raw-nameless"))) {
    std::string out;
    EXPECT_EQ(CliStatus("test " + Quote(f), out), 2) << f << "\n" << out;
    EXPECT_NE(out.find("has an empty name"), std::string::npos) << f << "\n" << out;
  }
}

// Every raw seed of Go's reader fuzzing that unzip and 7-Zip both refuse
// is refused by `tarvex-cli test` too.
TEST(InteropDamaged, GoRawSeedsThatThePeersRefuseAreNotReportedGood) {
  if (!HaveTool("unzip") || !HaveTool("7z") || !HaveTool("python3"))
    GTEST_SKIP() << "unzip, 7z or python3 missing";
  TempDir dir;
  ASSERT_EQ(testing::Run("python3 -m zipfile -e " + Quote(TestData("peers/go/FuzzReader-raw.zip")) +
                         " " + Quote(dir / "seeds")),
            0);
  std::vector<std::string> files = FilesIn(dir / "seeds");
  ASSERT_GT(files.size(), 300u);
  int refusedByPeers = 0;
  for (const std::string& f : files) {
    std::string out;
    if (CliStatus("test " + Quote(f), out) != 0) continue;
    int unzip = -1, sevenZip = -1;
    Capture("timeout 20 unzip -t " + Quote(f) + " >/dev/null 2>&1 </dev/null", &unzip);
    Capture("timeout 20 7z t " + Quote(f) + " >/dev/null 2>&1 </dev/null", &sevenZip);
    bool peersRefuse = unzip >= 2 && sevenZip != 0;
    refusedByPeers += peersRefuse;
    EXPECT_FALSE(peersRefuse) << f << " passes although unzip (" << unzip << ") and 7z ("
                              << sevenZip << ") refuse it\n"
                              << out;
  }
  EXPECT_EQ(refusedByPeers, 0);
}

}  // namespace
}  // namespace tarvex
