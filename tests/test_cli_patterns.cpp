// SPDX-License-Identifier: MIT
// Which entries the patterns of extract, test, list and delete choose, and
// the exit status when one chooses nothing: as unzip (and zip -d) do, with
// unzip run beside us as the control where it is installed. A pattern is
// matched against the whole stored path and "*" goes across '/'; an
// argument that is exactly a stored name chooses that entry even when it
// holds "[" (unzip takes it as a set there: the one row where we differ).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/stored_zip.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::FilesBelow;
using testing::HaveTool;
using testing::kCli;
using testing::Quote;
using testing::StoredZip;
using testing::TempDir;
using testing::WriteFile;

struct PatternCase {
  const char* what;
  const char* patterns;  // as typed in a shell
  const char* extracted;
  int status;
  bool unzipAgrees;
};

class CliPatterns : public ::testing::TestWithParam<PatternCase> {
 protected:
  void SetUp() override {
    WriteFile(dir / "a.zip", StoredZip({{"a.txt", "a"},
                                        {"ud/", ""},
                                        {"ud/b.txt", "b"},
                                        {"ud/c[1].txt", "c"},
                                        {"ud/deep/d.md", "d"}}));
  }
  int Run(const std::string& command, std::string& out) {
    int status = -1;
    out = Capture(command + " 2>&1", &status);
    return status;
  }
  TempDir dir;
};

TEST_P(CliPatterns, ExtractChoosesAsUnzipDoes) {
  const PatternCase& c = GetParam();
  std::string out;
  EXPECT_EQ(Run(Quote(kCli) + " extract " + Quote(dir / "a.zip") + " " + c.patterns + " -d " +
                    Quote(dir / "ours"),
                out),
            c.status)
      << out;
  EXPECT_EQ(FilesBelow(dir / "ours", " "), c.extracted) << out;
  if (c.status == 11) {
    EXPECT_NE(out.find("caution: filename not matched: "), std::string::npos) << out;
  }
  if (!c.unzipAgrees || !HaveTool("unzip")) return;
  std::string theirs;
  EXPECT_EQ(Run("unzip -o " + Quote(dir / "a.zip") + " " + c.patterns + " -d " + Quote(dir / "uz"),
                theirs),
            c.status)
      << theirs;
  EXPECT_EQ(FilesBelow(dir / "uz", " "), c.extracted) << theirs;
}

TEST_P(CliPatterns, TestAndListChooseTheSameAndExitAlike) {
  const PatternCase& c = GetParam();
  for (const char* command : {"test", "list"}) {
    SCOPED_TRACE(command);
    std::string out;
    EXPECT_EQ(Run(Quote(kCli) + " " + command + " " + Quote(dir / "a.zip") + " " + c.patterns, out),
              c.status)
        << out;
    std::string file = c.extracted;
    for (size_t start = 0; !file.empty() && start < file.size();) {
      size_t end = std::min(file.find(' ', start), file.size());
      const std::string one = file.substr(start, end - start);
      const std::string shown =
          std::string(command) == "test" ? one : fs::path(one).filename().string();
      EXPECT_NE(out.find(shown), std::string::npos) << one << "\n" << out;
      start = end + 1;
    }
  }
  if (!c.unzipAgrees || !HaveTool("unzip")) return;
  std::string theirs;
  EXPECT_EQ(Run("unzip -t " + Quote(dir / "a.zip") + " " + c.patterns, theirs), c.status) << theirs;
}

TEST_P(CliPatterns, DeleteRemovesWhatExtractWouldTake) {
  const PatternCase& c = GetParam();
  std::string out;
  const int status = Run(Quote(kCli) + " delete " + Quote(dir / "a.zip") + " " + c.patterns, out);
  const bool nothing = std::string(c.extracted).empty();
  // zip -d: nothing matched is "nothing to do" (12) and leaves the archive.
  EXPECT_EQ(status, nothing ? 12 : c.status) << out;
  std::string rest;
  Run(Quote(kCli) + " extract " + Quote(dir / "a.zip") + " -d " + Quote(dir / "rest"), rest);
  std::vector<std::string> left;
  for (const char* f : {"a.txt", "ud/b.txt", "ud/c[1].txt", "ud/deep/d.md"})
    if (std::string(" " + std::string(c.extracted) + " ").find(std::string(" ") + f + " ") ==
        std::string::npos)
      left.push_back(f);
  std::string want;
  for (const auto& f : left) want += (want.empty() ? "" : " ") + f;
  EXPECT_EQ(FilesBelow(dir / "rest", " "), want) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliPatterns,
    ::testing::Values(
        PatternCase{"plain name is the whole path", "b.txt", "", 11, true},
        PatternCase{"whole path", "ud/b.txt", "ud/b.txt", 0, true},
        PatternCase{"folder name alone chooses nothing", "ud", "", 11, true},
        PatternCase{"star crosses slashes", "'*.txt'", "a.txt ud/b.txt ud/c[1].txt", 0, true},
        PatternCase{"folder and star", "'ud/*'", "ud/b.txt ud/c[1].txt ud/deep/d.md", 0, true},
        PatternCase{"question mark", "'?.txt'", "a.txt", 0, true},
        PatternCase{"set", "'ud/[a-b].txt'", "ud/b.txt", 0, true},
        PatternCase{"negated set", "'ud/[!b].txt'", "", 11, true},
        PatternCase{"escaped bracket", "'ud/c\\[1].txt'", "ud/c[1].txt", 0, true},
        PatternCase{"exact stored name with a bracket", "'ud/c[1].txt'", "ud/c[1].txt", 0, false},
        PatternCase{"one of two unmatched", "a.txt nosuch", "a.txt", 11, true},
        PatternCase{"nothing matched", "nosuch", "", 11, true}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace tarvex
