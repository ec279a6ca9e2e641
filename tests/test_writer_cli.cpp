// SPDX-License-Identifier: MIT
// End-to-end tests of `tarvex-cli add`: exit status, messages, the archive
// the peers see, and Ctrl-C in the middle of an update.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "tests/support/writer_files.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::CliResult;
using testing::kCli;
using testing::Quote;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

CliResult Add(const TempDir& dir, const std::string& args) {
  return RunCli("add " + args, dir.path(), "TMPDIR=" + Quote(dir / "tmp") + " ");
}

struct AddCase {
  const char* name;
  std::string args;
  int status;
  std::string expected;  // text the output must contain
  std::string entries;   // names as `unzip -Z1` lists them, sorted
};

class CliAdd : public ::testing::TestWithParam<AddCase> {};

TEST_P(CliAdd, StatusOutputAndArchive) {
  const AddCase& c = GetParam();
  TempDir dir;
  fs::create_directories(dir / "tmp");
  WriteFile(dir / "docs/a.txt", std::string(5000, 'a'));
  WriteFile(dir / "docs/sub/b.txt", "bbb\n");
  WriteFile(dir / "docs/c.jpg", "not really a picture");
  CliResult r = Add(dir, c.args);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  if (c.status == 2) return;
  EXPECT_EQ(testing::Run("unzip -tq -P pw " + Quote(dir / "out.zip") + " >/dev/null"), 0);
  EXPECT_EQ(Capture("unzip -Z1 " + Quote(dir / "out.zip") + " | sort | tr '\\n' ' '"), c.entries);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliAdd,
    ::testing::Values(
        // A folder gets an entry of its own, as zip gives it (-D leaves it out).
        AddCase{"Flat", "out.zip docs", 0, "added 3 of 3 files", "docs/ docs/a.txt docs/c.jpg "},
        AddCase{"FlatWithoutFolderEntries", "out.zip docs -D", 0, "added 2 of 2 files",
                "docs/a.txt docs/c.jpg "},
        AddCase{"JunkPaths", "out.zip docs -r -j", 0, "added 3 of 3 files", "a.txt b.txt c.jpg "},
        AddCase{"RecursiveAsGiven", "out.zip ./docs/ -r", 0, "added 5 of 5 files",
                "docs/ docs/a.txt docs/c.jpg docs/sub/ docs/sub/b.txt "},
        // Leading '/' and ".." never reach a stored name.
        AddCase{"DotDotDropped", "out.zip docs/sub/../a.txt docs/sub/../../docs/c.jpg", 0,
                "added 2 of 2 files", "docs/a.txt docs/c.jpg "},
        AddCase{"PathsAndJunkTogether", "out.zip docs --paths -j", 2, "choose one", ""},
        AddCase{"RecursiveWithPaths", "out.zip docs -r --paths -l 9", 0, "added 5 of 5 files",
                "docs/ docs/a.txt docs/c.jpg docs/sub/ docs/sub/b.txt "},
        AddCase{"RelativeRoot", "out.zip docs -r --relative docs --store '*.txt'", 0,
                "added 4 of 4 files", "a.txt c.jpg sub/ sub/b.txt "},
        AddCase{"Exclude", "out.zip 'docs/*' -r --paths --exclude '*.jpg' --dir-entries", 0,
                "added 3 of 3 files", "docs/a.txt docs/sub/ docs/sub/b.txt "},
        AddCase{"MissingFileWarnsButAddsTheRest", "out.zip docs/a.txt docs/none.txt", 18,
                "skipped ", "docs/a.txt "},
        AddCase{"Encrypted", "out.zip docs/sub/b.txt --password pw --encrypt zipcrypto -l 1", 0,
                "added 1 of 1 files", "docs/sub/b.txt "},
        AddCase{"BadLevel", "out.zip docs -l 13", 2, "-l takes a level", ""},
        AddCase{"TwoModes", "out.zip docs --update --freshen", 2, "choose one", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliAdd, SecondRunKeepsUnchangedFilesAndMoveDeletesSources) {
  TempDir dir;
  fs::create_directories(dir / "tmp");
  WriteFile(dir / "d/a.txt", "a");
  WriteFile(dir / "d/b.txt", "b");
  ASSERT_EQ(Add(dir, "out.zip d").status, 0);
  CliResult again = Add(dir, "out.zip d");
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("added 0 of 3 files (3 unchanged)"), std::string::npos) << again.out;
  WriteFile(dir / "d/c.txt", "c");
  EXPECT_EQ(Add(dir, "out.zip d/c.txt --move").status, 0);
  EXPECT_FALSE(fs::exists(dir / "d/c.txt"));
  EXPECT_EQ(Capture("unzip -Z1 " + Quote(dir / "out.zip") + " | sort | tr '\\n' ' '"),
            "d/ d/a.txt d/b.txt d/c.txt ");
}

// Ctrl-C while a large file is being compressed: the run stops, the archive
// is unchanged and no temporary file stays behind.
TEST(CliAdd, InterruptLeavesArchiveUnchanged) {
  TempDir dir;
  fs::create_directories(dir / "tmp");
  WriteFile(dir / "small.txt", "small");
  ASSERT_EQ(Add(dir, "out.zip small.txt").status, 0);
  const std::string before = ReadFile(dir / "out.zip");
  ASSERT_EQ(testing::Run("truncate -s 3G " + Quote(dir / "big.dat")), 0);  // sparse, reads fast
  // Start the run, wait until its temporary file (beside the archive)
  // exists, then interrupt it.
  std::string script = "cd " + Quote(dir.path()) + " && export TMPDIR=" + Quote(dir / "tmp") +
                       " && " + Quote(kCli) + " add out.zip big.dat -l 9 >out.txt 2>&1 & pid=$!; " +
                       "for i in $(seq 600); do " + testing::ShellHasTemporaryFile(dir.path()) +
                       " && break; sleep 0.05; done; " + "kill -INT $pid; wait $pid; echo $? >" +
                       Quote(dir / "status.txt");
  testing::Run(script);
  // zip's status after Ctrl-C
  EXPECT_EQ(ReadFile(dir / "status.txt"), "9\n") << ReadFile(dir / "out.txt");
  EXPECT_NE(ReadFile(dir / "out.txt").find("not changed"), std::string::npos)
      << ReadFile(dir / "out.txt");
  EXPECT_TRUE(ReadFile(dir / "out.zip") == before);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  EXPECT_EQ(testing::WriterFiles(dir.path()), 0);
}

}  // namespace
}  // namespace tarvex
