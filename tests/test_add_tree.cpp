// SPDX-License-Identifier: MIT
// `tarvex-cli add` over real trees: hidden folders and their files, folder
// entries with their mode and time, names that look like patterns, the Unix
// patterns of the command line, and archives that come out the same from
// two copies of a tree.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::CliResult;
using testing::Quote;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

CliResult Add(const std::string& dir, const std::string& args, const std::string& env = "") {
  return RunCli("add " + args, dir, env + " ");
}

// The names as unzip lists them, sorted, separated by spaces.
std::string Names(const std::string& archive) {
  return Capture("unzip -Z1 " + Quote(archive) + " | LC_ALL=C sort | tr '\\n' ' '");
}

TEST(AddTree, FoldersWhoseNamesBeginWithADotAreAddedWithTheirFiles) {
  TempDir dir;
  for (const char* f : {"proj/a.c", "proj/.git/HEAD", "proj/.git/objects/ab/cd", "proj/.config/x",
                        "proj/.github/workflows/ci.yml", "proj/.hidden"})
    WriteFile(dir / f, f);
  CliResult r = Add(dir.path(), "a.zip proj -r -D");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("added 6 of 6 files"), std::string::npos) << r.out;
  EXPECT_EQ(Names(dir / "a.zip"),
            "proj/.config/x proj/.git/HEAD proj/.git/objects/ab/cd proj/.github/workflows/ci.yml "
            "proj/.hidden proj/a.c ");
}

TEST(AddTree, EveryFolderGetsAnEntryWithItsModeAndTimeAndEmptyOnesAreKept) {
  TempDir dir;
  WriteFile(dir / "t/sub/f.txt", "f");
  fs::create_directories(dir / "t/empty/deeper");
  ASSERT_EQ(::chmod((dir / "t/empty").c_str(), 0750), 0);
  ASSERT_EQ(Capture("touch -d '2021-03-04 05:06:08' " + Quote(dir / "t/empty")), "");
  CliResult r = Add(dir.path(), "a.zip t -r");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Names(dir / "a.zip"), "t/ t/empty/ t/empty/deeper/ t/sub/ t/sub/f.txt ");
  // Mode (high 16 bits of the external attributes) and time, as Python reads them.
  EXPECT_EQ(Capture("python3 -c \"import zipfile,sys; i=zipfile.ZipFile(sys.argv[1]).getinfo("
                    "'t/empty/'); print(oct(i.external_attr >> 16), i.date_time[:5])\" " +
                    Quote(dir / "a.zip")),
            "0o40750 (2021, 3, 4, 5, 6)\n");
  EXPECT_EQ(testing::Run("unzip -tq " + Quote(dir / "a.zip") + " >/dev/null"), 0);
  if (testing::HaveTool("7z")) {
    EXPECT_EQ(testing::Run("7z t " + Quote(dir / "a.zip") + " >/dev/null"), 0);
  }
  // Extracted by a peer, the empty folders are there again.
  ASSERT_EQ(testing::Run("unzip -q " + Quote(dir / "a.zip") + " -d " + Quote(dir / "x")), 0);
  EXPECT_TRUE(fs::is_directory(dir / "x/t/empty/deeper"));

  // -D and --no-dir-entries leave them out; --dir-entries stays accepted.
  struct TCase {
    const char* option;
    const char* names;
  } cases[] = {{"-D", "t/sub/f.txt "},
               {"--no-dir-entries", "t/sub/f.txt "},
               {"--dir-entries", "t/ t/empty/ t/empty/deeper/ t/sub/ t/sub/f.txt "}};
  for (const TCase& c : cases) {
    fs::remove(dir / "b.zip");
    CliResult o = Add(dir.path(), std::string("b.zip t -r ") + c.option);
    EXPECT_EQ(o.status, 0) << c.option << o.out;
    EXPECT_EQ(Names(dir / "b.zip"), c.names) << c.option;
  }
}

TEST(AddTree, ANameThatExistsIsThatFileWhateverCharactersItHolds) {
  TempDir dir;
  for (const char* f : {"a<b>|c.txt", "[x].txt", "x.txt", "a*b", "aXb", "q?.txt", "qq.txt"})
    WriteFile(dir / f, f);
  struct TCase {
    const char* args;
    const char* names;
    const char* said;
  } cases[] = {
      {"'a<b>|c.txt' '[x].txt'", "[x].txt a<b>|c.txt ", "added 2 of 2 files"},
      {"'a*b'", "a*b ", "added 1 of 1 files"},        // not aXb
      {"'q?.txt'", "q?.txt ", "added 1 of 1 files"},  // not qq.txt
  };
  for (const TCase& c : cases) {
    fs::remove(dir / "x.zip");
    CliResult r = Add(dir.path(), std::string("x.zip ") + c.args);
    EXPECT_EQ(r.status, 0) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(Names(dir / "x.zip"), c.names) << c.args;
  }
}

TEST(AddTree, PatternsOnTheCommandLineFollowZipOnUnix) {
  TempDir dir;
  for (const char* f : {"m.c", "m.h", "m.o", "a.txt", "b.txt", "[x].txt", "<y>.txt", "src/s.c",
                        "src/t.txt", "d1/f", "d2/f"})
    WriteFile(dir / f, f);
  struct TCase {
    const char* args;
    const char* names;
  } cases[] = {
      {"'*.[ch]'", "m.c m.h "},
      {"'[!ab]*.txt'", "<y>.txt [x].txt "},
      {"'\\[x\\].txt'", "[x].txt "},  // escaped: the name itself
      {"'src/*.c'", "src/s.c "},
      {"'d[12]/f'", "d1/f d2/f "},
      {"'*.txt' -r --exclude 'src/*'", "<y>.txt [x].txt a.txt b.txt "},
      {"'*' --store '*.[ch]' -D", "<y>.txt [x].txt a.txt b.txt m.c m.h m.o "},
      // a folder left out goes without its own entry too
      {"'*' -r --exclude 'src/*' --exclude 'd?/*'", "<y>.txt [x].txt a.txt b.txt m.c m.h m.o "},
  };
  for (const TCase& c : cases) {
    fs::remove(dir / "p.zip");
    CliResult r = Add(dir.path(), std::string("p.zip ") + c.args);
    EXPECT_EQ(r.status, 0) << c.args << "\n" << r.out;
    EXPECT_EQ(Names(dir / "p.zip"), c.names) << c.args;
  }
}

// Two copies of a tree made in different orders (so their folders list in
// different orders) and at different times give the same bytes under
// SOURCE_DATE_EPOCH.
TEST(AddTree, SourceDateEpochGivesTheSameArchiveFromTwoCopiesOfATree) {
  TempDir dir;
  const std::vector<std::string> files = {"r/b.txt",   "r/a.txt", "r/z/y.txt", "r/z/c.txt",
                                          "r/m/n.txt", "r/0.txt", "r/k/.dot"};
  for (size_t i = 0; i < files.size(); ++i) WriteFile(dir / ("one/" + files[i]), files[i]);
  for (size_t i = files.size(); i-- > 0;) WriteFile(dir / ("two/" + files[i]), files[i]);
  fs::create_directories(dir / "one/r/empty");
  fs::create_directories(dir / "two/r/empty");
  Capture("touch -d '2030-01-01' " + Quote(dir / "two/r/a.txt"));  // later still
  const std::string env = "SOURCE_DATE_EPOCH=1600000000";
  ASSERT_EQ(Add(dir / "one", "../one.zip r -r", env).status, 0);
  ASSERT_EQ(Add(dir / "two", "../two.zip r -r --threads 2", env).status, 0);
  EXPECT_TRUE(ReadFile(dir / "one.zip") == ReadFile(dir / "two.zip"));
  // Sorted names, and no time later than the epoch.
  EXPECT_EQ(Capture("unzip -Z1 " + Quote(dir / "one.zip") + " | tr '\\n' ' '"),
            "r/ r/0.txt r/a.txt r/b.txt r/empty/ r/k/ r/k/.dot r/m/ r/m/n.txt r/z/ r/z/c.txt "
            "r/z/y.txt ");
  EXPECT_EQ(Capture("python3 -c \"import zipfile,sys; print(max(i.date_time for i in "
                    "zipfile.ZipFile(sys.argv[1]).infolist()) <= (2020, 9, 13, 12, 26, 40))\" " +
                    Quote(dir / "one.zip")),
            "True\n");
  // --sort-names alone sorts too.
  ASSERT_EQ(Add(dir / "two", "../sorted.zip r -r --sort-names").status, 0);
  EXPECT_EQ(Capture("unzip -Z1 " + Quote(dir / "sorted.zip") + " | tr '\\n' ' '"),
            "r/ r/0.txt r/a.txt r/b.txt r/empty/ r/k/ r/k/.dot r/m/ r/m/n.txt r/z/ r/z/c.txt "
            "r/z/y.txt ");
  EXPECT_EQ(Add(dir.path(), "bad.zip one", "SOURCE_DATE_EPOCH=soon").status, 2);
}

}  // namespace
}  // namespace tarvex
