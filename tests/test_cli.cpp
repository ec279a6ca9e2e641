// SPDX-License-Identifier: MIT
// End-to-end tests of tarvex-cli list, extract and test on a small archive
// made by Info-ZIP zip: exit codes, the messages for broken and foreign
// files, and the list's columns and totals.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::CliStatus;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

inline int Shell(const std::string& command) {
  return testing::Run(command);
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("zip")) GTEST_SKIP() << "zip missing";
    WriteFile(dir / "src/a.txt", "hello\n");
    WriteFile(dir / "src/sub/b.txt", std::string(3000, 'b'));
    ASSERT_EQ(Shell("cd " + Quote(dir / "src") + " && zip -q -r ../t.zip a.txt sub/b.txt"), 0);
    std::string bytes = ReadFile(dir / "t.zip");
    bytes[bytes.find("hello")] = 'j';  // stored data no longer matches its CRC
    WriteFile(dir / "bad.zip", bytes);
    WriteFile(dir / "text.zip", "just some text, not an archive\n");
    WriteFile(dir / "cut.zip", ReadFile(dir / "t.zip").substr(0, 60));
  }
  TempDir dir;
};

TEST_F(Cli, ExitCodesAndMessages) {
  struct Case {
    const char* args;
    int status;
    const char* text;  // part of the output
  } cases[] = {
      {"list t.zip", 0, "2 entries"},
      {"test t.zip", 0, "No errors detected"},
      {"extract t.zip -d out", 0, "extracted 2 entries"},
      {"test bad.zip", 2, "1 of 2 files failed"},
      {"extract bad.zip -d badout", 2, ""},
      {"list missing.zip", 9, "missing.zip"},
      {"list text.zip", 9, "Not a valid zip file!"},
      {"list cut.zip", 9, "Incomplete Zip File"},
      {"extract t.zip nothing-matches -d none", 11,
       "caution: filename not matched: nothing-matches"},
      {"frobnicate t.zip", 2, "unknown command"},
      {"list", 2, ""},
      {"list t.zip --sort sideways", 2, "--sort"},
      {"list t.zip --incomplete maybe", 2, ""},
      {"", 2, "Usage"},
      {"--help", 0, "Usage"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(CliStatus(c.args, out, dir.path()), c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
  }
  EXPECT_EQ(ReadFile(dir / "out/sub/b.txt"), std::string(3000, 'b'));
  EXPECT_EQ(ReadFile(dir / "out/a.txt"), "hello\n");
  EXPECT_EQ(Shell("test -e " + Quote(dir / "badout/a.txt")), 1)
      << "a file that failed its CRC is not kept";
}

// -q leaves out the line of every good entry: with thousands of entries
// those lines are most of the output and of the time.
TEST_F(Cli, QuietTestPrintsTheFailuresAndTheSummaryOnly) {
  std::string out;
  EXPECT_EQ(CliStatus("test bad.zip -q", out, dir.path()), 2) << out;
  EXPECT_NE(out.find("a.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("FAILED"), std::string::npos) << out;
  EXPECT_EQ(out.find("b.txt"), std::string::npos) << "a good entry was listed\n" << out;
  EXPECT_NE(out.find("1 of 2 files failed"), std::string::npos) << out;
  EXPECT_EQ(CliStatus("test --quiet t.zip", out, dir.path()), 0) << out;
  EXPECT_EQ(out.find("OK"), std::string::npos) << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
}

TEST_F(Cli, ListShowsFiveColumnsAndTotals) {
  std::string out;
  ASSERT_EQ(CliStatus("list t.zip --sort size", out, dir.path()), 0) << out;
  EXPECT_NE(out.find("Path"), std::string::npos);
  EXPECT_NE(out.find("Zipped"), std::string::npos);
  size_t big = out.find("b.txt"), small = out.find("a.txt");
  ASSERT_NE(big, std::string::npos);
  ASSERT_NE(small, std::string::npos);
  EXPECT_LT(big, small) << "largest first";
  EXPECT_NE(out.find("3,000"), std::string::npos) << out;
  EXPECT_NE(out.find("2 entries, 3,006 bytes uncompressed"), std::string::npos) << out;
  EXPECT_NE(out.find("archive size " + std::to_string(ReadFile(dir / "t.zip").size())),
            std::string::npos)
      << out;
}

TEST_F(Cli, TruncatedArchiveListsItsIntactEntriesWhenTakenAsDamaged) {
  std::string full = ReadFile(dir / "t.zip");
  WriteFile(dir / "cut2.zip", full.substr(0, full.find("PK\x01\x02")));
  std::string out;
  // The intact entries are listed, and the listing fails: the archive is damaged.
  EXPECT_EQ(CliStatus("list cut2.zip --incomplete bad", out, dir.path()), 2) << out;
  EXPECT_NE(out.find("2 entries"), std::string::npos) << out;
  EXPECT_NE(out.find("rebuilt"), std::string::npos) << out;
  EXPECT_EQ(CliStatus("list cut2.zip --incomplete notzip", out, dir.path()), 9) << out;
  EXPECT_NE(out.find("Not a valid zip file!"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvex
