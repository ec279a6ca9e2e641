// SPDX-License-Identifier: MIT
// The exit status of tarvex-cli, one row per cause, each next to what unzip
// (for list, test and extract) or zip (for add and delete) gives for the
// same input: scripts written for either must be able to tell a missing
// archive from a damaged one, a wrong password from a CRC error, and a file
// left alone on purpose from a failure.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/pty_session.h"
#include "tests/support/random_bytes.h"
#include "tests/support/small_disk.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::CliStatus;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::StoredZip;
using testing::TempDir;
using testing::WriteFile;

struct ExitCase {
  const char* cause;
  std::string ours;  // tarvex-cli's arguments, run in the test folder
  int status;        // what tarvex-cli must exit with
  std::string peer;  // the same input for unzip or zip; "" when they have no such case
  // false where we differ on purpose (the reason is next to the row)
  bool peerAgrees = true;
};

// An archive whose only entry claims a method nobody decodes (97, WavPack).
std::string UnsupportedMethodZip() {
  std::string bytes = StoredZip({{"a.txt", "hello there\n"}});
  bytes[8] = 97;  // the local header's method
  bytes[bytes.find("PK\x01\x02") + 10] = 97;
  return bytes;
}

class CliExitStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("zip") || !HaveTool("unzip")) GTEST_SKIP() << "zip or unzip missing";
    WriteFile(dir / "src/a.txt", "hello\n");
    WriteFile(dir / "src/b.txt", std::string(3000, 'b'));
    ASSERT_EQ(Shell("cd src && zip -q ../t.zip a.txt b.txt"), 0);
    std::string bytes = ReadFile(dir / "t.zip");
    bytes[bytes.find("hello")] = 'j';  // stored data no longer matches its CRC
    WriteFile(dir / "bad.zip", bytes);
    WriteFile(dir / "text.zip", "just some text, not an archive\n");
    WriteFile(dir / "cut.zip", ReadFile(dir / "t.zip").substr(0, 60));
    WriteFile(dir / "empty.zip", "");
    ASSERT_EQ(Shell("cd src && zip -q -P secret ../pw.zip a.txt b.txt"), 0);
    // One entry under the password, one without: the plain one is done.
    ASSERT_EQ(Shell("cd src && zip -q -P secret ../mixed.zip a.txt && zip -q ../mixed.zip b.txt"),
              0);
    WriteFile(dir / "wrong-pw", "not the password\n");
    WriteFile(dir / "m97.zip", UnsupportedMethodZip());
    // Existing files for --overwrite never and a folder in a file's place.
    ASSERT_EQ(Shell("unzip -q t.zip -d kept-ours && unzip -q t.zip -d kept-peer"), 0);
    ASSERT_EQ(Shell("mkdir -p blocked-ours/a.txt blocked-peer/a.txt"), 0);
  }

  int Shell(const std::string& command) {
    return testing::Run("cd " + Quote(dir.path()) + " && " + command + " >/dev/null 2>&1");
  }

  void Check(const ExitCase& c) {
    SCOPED_TRACE(c.cause);
    std::string out;
    EXPECT_EQ(CliStatus(c.ours, out, dir.path()), c.status) << c.ours << "\n" << out;
    if (c.peer.empty()) return;
    const int peer = Shell(c.peer);
    if (c.peerAgrees)
      EXPECT_EQ(peer, c.status) << c.peer;
    else
      EXPECT_NE(peer, c.status) << c.peer << " now agrees: make the row say so";
  }

  TempDir dir;
};

TEST_F(CliExitStatus, ReadingCommandsExitAsUnzipForTheSameInput) {
  const ExitCase cases[] = {
      {"success", "list t.zip", 0, "unzip -l t.zip"},
      {"success, test", "test t.zip", 0, "unzip -t t.zip"},
      {"--overwrite never leaves existing files alone: no error",
       "extract t.zip -d kept-ours --overwrite never", 0, "unzip -n t.zip -d kept-peer"},
      {"CRC error found by test", "test bad.zip", 2, "unzip -t bad.zip"},
      {"CRC error while extracting", "extract bad.zip -d out-ours", 2,
       "unzip -o bad.zip -d out-peer"},
      {"no such archive", "list missing.zip", 9, "unzip -l missing.zip"},
      {"no such archive, extract", "extract missing.zip -d x", 9, "unzip missing.zip -d x"},
      {"a file that is no zip", "list text.zip", 9, "unzip -l text.zip"},
      {"a file that is no zip, test", "test text.zip", 9, "unzip -t text.zip"},
      {"no end record (cut short)", "test cut.zip", 9, "unzip -t cut.zip"},
      {"an empty file", "extract empty.zip -d x", 9, "unzip empty.zip -d x"},
      {"a pattern matches no entry", "test t.zip nothing-matches", 11,
       "unzip -t t.zip nothing-matches"},
      {"wrong password, no entry opened", "test --password-file wrong-pw pw.zip", 82,
       "unzip -t -P wrong pw.zip"},
      {"wrong password, extract", "extract --password-file wrong-pw pw.zip -d o1", 82,
       "unzip -P wrong pw.zip -d o2"},
      {"wrong password, another entry done", "test --password-file wrong-pw mixed.zip", 1,
       "unzip -t -P wrong mixed.zip"},
      {"unsupported method", "test m97.zip", 81, "unzip -t m97.zip"},
      {"unsupported method, extract", "extract m97.zip -d o3", 81, "unzip m97.zip -d o4"},
      // unzip says 50, "disk full", for a file it cannot create; that sends
      // a script after space it has; the entry is named and skipped.
      {"a file that cannot be created", "extract t.zip -d blocked-ours --overwrite always", 1,
       "unzip -o t.zip -d blocked-peer", false},
      // unzip gives 10 for a wrong option; 2 is what every command of ours
      // has always given.
      {"a wrong command line", "list t.zip --sort sideways", 2, "unzip -Y t.zip", false},
  };
  for (const ExitCase& c : cases) Check(c);
}

TEST_F(CliExitStatus, WritingCommandsExitAsZipForTheSameInput) {
  const ExitCase cases[] = {
      {"success", "add new-ours.zip src/a.txt", 0, "zip -q new-peer.zip src/a.txt"},
      {"nothing to add", "add n1.zip not-there", 12, "zip n2.zip not-there"},
      {"delete: no entry matches", "delete t.zip nothing-matches", 12,
       "zip -d t.zip nothing-matches"},
      {"add to a file that is no zip", "add text.zip src/a.txt", 3, "zip text.zip src/a.txt"},
      // These gave 12 ("nothing to do") and 1: the file was read as an empty
      // archive, and a missing folder as a lock that failed.
      {"delete from a file that is no zip", "delete text.zip a.txt", 3, "zip -d text.zip a.txt"},
      {"comment on a file that is no zip", "comment text.zip --comment hi", 3, ""},
      {"add into a folder that does not exist", "add no-such-dir/a.zip src/a.txt", 15,
       "zip no-such-dir/b.zip src/a.txt"},
      {"add into a folder that is a file", "add text.zip/a.zip src/a.txt", 15,
       "zip text.zip/b.zip src/a.txt"},
      // zip says "nothing to do" (12) here, though its own table gives 13
      // for a missing archive; 13 tells a script which it is.
      {"delete from a missing archive", "delete missing.zip a.txt", 13, "zip -d missing.zip a.txt",
       false},
      {"repair a missing archive", "repair missing.zip r.zip", 13, ""},
  };
  for (const ExitCase& c : cases) Check(c);
  EXPECT_EQ(ReadFile(dir / "text.zip"), "just some text, not an archive\n");
}

std::string UnzipPath() {
  std::string path = testing::Capture("command -v unzip");
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

// The run is stopped at the password question, where a person is likely to
// press Ctrl-C: unzip's 80 for the reading commands.
TEST_F(CliExitStatus, CtrlCDuringATestExitsAsUnzip) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{kCli, "test", "-e", "pw.zip"},
        std::vector<std::string>{UnzipPath(), "-t", "pw.zip"}}) {
    testing::PtySession s(argv, dir.path());
    ASSERT_TRUE(s.Expect("assword")) << argv[0] << s.Output();
    s.Send("\x03");
    EXPECT_EQ(s.Wait(), 80) << argv[0] << s.Output();
  }
}

// A 1 MiB file system cannot take the 1 MiB entry: unzip's 50.
TEST_F(CliExitStatus, FullDiskExitsAsUnzip) {
  testing::SmallDisk ours(dir / "small-ours"), peer(dir / "small-peer");
  if (!ours.Mounted() || !peer.Mounted()) GTEST_SKIP() << "needs root to mount a 1 MiB tmpfs";
  WriteFile(dir / "big.zip", StoredZip({{"big.bin", testing::RandomBytes(1100000, 3)}}));
  Check(
      {"the disk is full", "extract big.zip -d small-ours", 50, "unzip -o big.zip -d small-peer"});
}

// The rows of the table that --help prints: cause, reading status, writing status.
std::vector<std::array<std::string, 3>> HelpRows() {
  const std::string help = testing::Capture(Quote(kCli) + " --help");
  const std::regex row(R"(^  (\S.*?\S)\s+(\d+|-)\s+(\d+|-)$)");
  std::vector<std::array<std::string, 3>> rows;
  std::istringstream lines(help.substr(help.find("Exit status")));
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) rows.push_back({m[1], m[2], m[3]});
  }
  return rows;
}

// One table in three places: a cause added to the code and not to the
// manual or the README would leave scripts guessing.
TEST(CliExitStatusDocs, HelpManPageAndReadmeShowTheSameTable) {
  const auto rows = HelpRows();
  ASSERT_GE(rows.size(), 14u);
  const std::string readme = ReadFile(std::string(TARVEX_SOURCE_DIR) + "/README.md");
  const std::string page =
      testing::Capture("LC_ALL=C MANWIDTH=2000 man -l " +
                       Quote(std::string(TARVEX_SOURCE_DIR) + "/docs/man/tarvex-cli.1") + " 2>&1");
  for (const auto& [cause, reading, writing] : rows) {
    SCOPED_TRACE(cause);
    EXPECT_NE(readme.find("| " + cause + " | " + reading + " | " + writing + " |"),
              std::string::npos);
    if (!HaveTool("man")) continue;
    std::string escaped = std::regex_replace(cause, std::regex(R"([()])"), R"(\$&)");
    EXPECT_TRUE(std::regex_search(
        page, std::regex("\\n\\s*" + escaped + "\\s+" + reading + "\\s+" + writing + "\\n")));
  }
}

}  // namespace
}  // namespace tarvex
