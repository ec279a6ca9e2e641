// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fsutil/dirsearch.h"
#include "tests/support/tempdir.h"

using namespace tarvex;
using tarvex::testing::TempDir;
using tarvex::testing::WriteFile;

namespace {

namespace fs = std::filesystem;

// Every result of one search, in order, with the root's prefix cut off.
std::vector<std::string> Drain(const std::string& root, const std::string& start, bool recurse,
                               const std::string& pattern,
                               std::map<std::string, int64_t>* sizes = nullptr) {
  // Calls NextMatch until it returns an empty string. Every result must begin with root, and that
  // prefix is cut off. Sizes are read from `rec` after each match when a map is given.
  TDirSearch search(start, recurse, pattern);
  std::vector<std::string> found;
  TSearchRec rec;
  for (std::string name; !(name = search.NextMatch(rec)).empty();) {
    EXPECT_EQ(name.rfind(root, 0), 0u) << name;
    found.push_back(name.substr(root.size()));
    if (sizes) (*sizes)[found.back()] = rec.Size;
  }
  return found;
}

// Used wherever the search order is not the subject of the check.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Builds a tree with a hidden file, a dot-directory, a file with no extension, a name ending in a
// dot, an upper-case name and a read-only file. It also creates `p1`, `p2` and `q1` for wildcard
// directory components. `a.txt` holds 5 bytes and every other file holds 1.
class DirSearchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"sub/deeper", ".dotdir", "p1/x", "p1/y", "p2/x", "q1/x"})
      fs::create_directories(tmp / dir);
    WriteFile(tmp / "a.txt", "12345");
    for (const char* file :
         {"B.DAT", "noext", "trail.", ".hidden", "ro.txt", "sub/c.txt", "sub/deeper/d.txt",
          ".dotdir/e.txt", "p1/top.txt", "p1/x/f.txt", "p1/y/i.txt", "p2/x/g.txt", "q1/x/h.txt"})
      WriteFile(tmp / file, "x");
    ::chmod((tmp / "ro.txt").c_str(), 0444);
    // The trailing slash makes the cut prefixes relative names such as `sub/c.txt`.
    root = tmp.path() + "/";
  }

  TempDir tmp;
  std::string root;
};

TEST_F(DirSearchTree, TableOfStartPathsAndPatterns) {
  struct TCase {
    const char* start;  // appended to the tree's directory (without its "/")
    bool recurse;
    const char* pattern;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> allTxt = {
      ".dotdir/", ".dotdir/e.txt", "a.txt",     "p1/",         "p1/top.txt",
      "p1/x/",    "p1/x/f.txt",    "p1/y/",     "p1/y/i.txt",  "p2/",
      "p2/x/",    "p2/x/g.txt",    "q1/",       "q1/x/",       "q1/x/h.txt",
      "ro.txt",   "sub/",          "sub/c.txt", "sub/deeper/", "sub/deeper/d.txt"};
  // Directories come back with a trailing slash. The start directory itself and directories
  // matched by the start path, such as `p1` and `p2`, are never results. A missing start yields
  // nothing rather than an error. Patterns and directory components match regardless of case:
  // `*.dat` finds `B.DAT`, and `/P?/X/` enters `p1/x` and `p2/x`.
  const TCase cases[] = {
      // start without a trailing slash; hidden and read-only files are files too
      {"", false, "*", {".hidden", "B.DAT", "a.txt", "noext", "ro.txt", "trail."}},
      // directories come back whatever the pattern; folders whose names begin
      // with a dot are ordinary folders (on Linux, leaving them out loses files)
      {"/", true, "*.txt", allTxt},
      {"", false, "*.", {"noext", "trail."}},
      {"", false, "*.dat", {"B.DAT"}},
      {"", false, "*.zip", {}},
      {"", false, "<a-c>*", {"B.DAT", "a.txt"}},
      {"/missing", true, "*", {}},
      // wildcard directory components select the directories entered
      {"/p*/x", false, "*", {"p1/x/f.txt", "p2/x/g.txt"}},
      {"/P?/X/", false, "*", {"p1/x/f.txt", "p2/x/g.txt"}},
      {"/*/x", false, "*.txt", {"p1/x/f.txt", "p2/x/g.txt", "q1/x/h.txt"}},
      {"/p*", false, "*.txt", {"p1/top.txt"}},
      {"/p*",
       true,
       "*.txt",
       {"p1/top.txt", "p1/x/", "p1/x/f.txt", "p1/y/", "p1/y/i.txt", "p2/x/", "p2/x/g.txt"}},
      {"/p*/z", false, "*", {}},
      {"/missing*/x", true, "*", {}},
  };
  for (const TCase& c : cases) {
    // `c.start` is appended directly, so "" and "/" both start at the tree's directory.
    std::string start = tmp.path() + c.start;
    EXPECT_EQ(Sorted(Drain(root, start, c.recurse, c.pattern)), Sorted(c.expected))
        << "start \"" << c.start << "\" pattern \"" << c.pattern << "\" recurse " << c.recurse;
  }
}

TEST_F(DirSearchTree, DirectoryComesJustBeforeItsContents) {
  std::vector<std::string> found = Drain(root, tmp.path(), true, "*");
  for (size_t i = 0; i < found.size(); ++i) {
    // Searching from `size()-2` passes over a directory's own trailing slash. For example,
    // `sub/deeper/` yields the parent `sub/`, while a top-level name such as `a.txt` has no slash
    // and is skipped.
    size_t slash = found[i].find_last_of('/', found[i].size() - 2);
    if (slash == std::string::npos) continue;
    std::string parent = found[i].substr(0, slash + 1);
    auto at = std::find(found.begin(), found.end(), parent);
    ASSERT_NE(at, found.end()) << found[i];
    EXPECT_LT(at - found.begin(), static_cast<long>(i)) << found[i];
  }
}

TEST_F(DirSearchTree, FileResultsCarryTheirSize) {
  std::map<std::string, int64_t> sizes;
  Drain(root, tmp.path(), false, "*.txt", &sizes);
  // `a.txt` was written as five bytes, and the read-only file still reports its size.
  EXPECT_EQ(sizes["a.txt"], 5);
  EXPECT_EQ(sizes["ro.txt"], 1);
}

// Counts this process's open descriptors. The iterator doing the counting holds one itself, but it
// does so in every call, so before-and-after counts compare evenly.
int OpenDescriptors() {
  int n = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

TEST_F(DirSearchTree, HandlesAreReleasedWhenDrainedOrDestroyedEarly) {
  int before = OpenDescriptors();
  {
    TDirSearch search(tmp.path(), true, "*");
    TSearchRec rec;
    search.NextMatch(rec);
    search.NextMatch(rec);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  TDirSearch search(tmp.path(), true, "*");
  TSearchRec rec;
  while (!search.NextMatch(rec).empty()) {
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(DirSearch, LinksAreFollowedButLoopsEnd) {
  TempDir tmp;
  fs::create_directories(tmp / "real/inner");
  WriteFile(tmp / "real/inner/f.txt", "x");
  fs::create_directory_symlink("..", tmp / "real/inner/up");         // back to an ancestor
  fs::create_directory_symlink(".", tmp / "real/self");              // to itself
  fs::create_directory_symlink(tmp / "real/inner", tmp / "linked");  // a second way in
  fs::create_symlink(tmp / "nowhere", tmp / "dead.txt");
  ASSERT_EQ(::mkfifo((tmp / "pipe.txt").c_str(), 0600), 0);
  std::string root = tmp.path() + "/";
  // In the expected set, `real/self` and `real/inner/up` do not appear, and `linked/up/` appears
  // with nothing listed below it. The dead link and the pipe are not results even though `*`
  // matches them.
  EXPECT_EQ(Sorted(Drain(root, tmp.path(), true, "*")),
            Sorted({"linked/", "linked/f.txt", "linked/up/", "real/", "real/inner/",
                    "real/inner/f.txt"}));
}

// Every result of a search made with options, and the problems it told.
std::vector<std::string> DrainWith(const std::string& root, const std::string& start, bool recurse,
                                   const std::string& pattern, TDirSearchOptions options,
                                   std::vector<std::string>* problems = nullptr) {
  // Each problem is recorded as the relative name, a space, and the problem's numeric value.
  options.onProblem = [&root, problems](const std::string& name, TSearchProblem p) {
    if (problems)
      problems->push_back(name.substr(root.size()) + " " + std::to_string(static_cast<int>(p)));
  };
  TDirSearch search(start, recurse, pattern, std::move(options));
  std::vector<std::string> found;
  TSearchRec rec;
  for (std::string name; !(name = search.NextMatch(rec)).empty();)
    found.push_back(name.substr(root.size()));
  return found;
}

TEST(DirSearch, PipesAndDeadLinksThatMatchAreToldNotPassedOverInSilence) {
  TempDir tmp;
  fs::create_directories(tmp / "sub");
  WriteFile(tmp / "sub/f.txt", "x");
  fs::create_symlink(tmp / "nowhere", tmp / "sub/dead.txt");
  ASSERT_EQ(::mkfifo((tmp / "sub/pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((tmp / "sub/pipe.dat").c_str(), 0600), 0);
  const std::string root = tmp.path() + "/";
  std::vector<std::string> problems;
  EXPECT_EQ(Sorted(DrainWith(root, tmp.path(), true, "*.txt", {}, &problems)),
            Sorted({"sub/", "sub/f.txt"}));
  const auto special = std::to_string(static_cast<int>(TSearchProblem::SpecialFile));
  const auto dead = std::to_string(static_cast<int>(TSearchProblem::DanglingLink));
  // pipe.dat does not match the pattern: nobody asked for it
  EXPECT_EQ(Sorted(problems), Sorted({"sub/dead.txt " + dead, "sub/pipe.txt " + special}));
}

// Byte order puts `C` (0x43) before `_` (0x5F) and both before lower-case names. The directory
// `m/` is listed just before its sorted contents.
TEST(DirSearch, SortedSearchListsEveryFolderInByteOrder) {
  TempDir tmp;
  for (const char* name : {"b", "a", "C", "_", "a0"}) WriteFile(tmp / name, "x");
  fs::create_directories(tmp / "m");
  for (const char* name : {"z", "y"}) WriteFile(tmp / (std::string("m/") + name), "x");
  TDirSearchOptions options;
  options.sorted = true;
  EXPECT_EQ(DrainWith(tmp.path() + "/", tmp.path(), true, "*", options),
            (std::vector<std::string>{"C", "_", "a", "a0", "b", "m/", "m/y", "m/z"}));
}

TEST(DirSearch, AStartFolderThatExistsUnderAPatternNameIsThatFolder) {
  TempDir tmp;
  fs::create_directories(tmp / "p*/in");
  fs::create_directories(tmp / "p1");
  WriteFile(tmp / "p*/in/f.txt", "x");
  WriteFile(tmp / "p1/g.txt", "x");
  TDirSearchOptions options;
  // With literalStart, the existing folder named `p*` is searched as-is, and `p1` is not entered.
  options.literalStart = true;
  EXPECT_EQ(Sorted(DrainWith(tmp.path() + "/", tmp / "p*", true, "*", options)),
            Sorted({"p*/in/", "p*/in/f.txt"}));
}

TEST(DirSearch, UnixStyleTakesSquareBracketSetsAndAngleBracketsAsThemselves) {
  TempDir tmp;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "<a>.txt", "noext"})
    WriteFile(tmp / name, "x");
  fs::create_directories(tmp / "d1");
  fs::create_directories(tmp / "d2");
  WriteFile(tmp / "d1/x", "x");
  WriteFile(tmp / "d2/x", "x");
  TDirSearchOptions unix;
  unix.style = TWildcardStyle::Unix;
  const std::string root = tmp.path() + "/";
  EXPECT_EQ(Sorted(DrainWith(root, tmp.path(), false, "[ab].txt", unix)),
            Sorted({"a.txt", "b.txt"}));
  EXPECT_EQ(DrainWith(root, tmp.path(), false, "<a>.txt", unix),
            std::vector<std::string>{"<a>.txt"});
  // no "*." convention: "*." asks for names that end with a dot
  EXPECT_TRUE(DrainWith(root, tmp.path(), false, "*.", unix).empty());
  // In Unix style, square-bracket sets also work in a directory component of the start path.
  EXPECT_EQ(Sorted(DrainWith(root, tmp / "d[12]", false, "*", unix)), Sorted({"d1/x", "d2/x"}));
}

TEST(DirSearch, TreesDeeperThanTwentyLevelsAreSearchedToTheBottom) {
  TempDir tmp;
  std::string deep = tmp.path();
  // Thirty nested `d` directories, with the only `.txt` file at the bottom.
  for (int i = 0; i < 30; ++i) deep += "/d";
  fs::create_directories(deep);
  WriteFile(deep + "/bottom.txt", "x");
  TDirSearch search(tmp.path(), true, "*.txt");
  TSearchRec rec;
  std::string last;
  for (std::string name; !(name = search.NextMatch(rec)).empty();) last = name;
  EXPECT_EQ(last, deep + "/bottom.txt");
}

TEST(DirSearch, EmptyStartDirectoryMeansTheCurrentOneNotTheRoot) {
  TempDir tmp;
  WriteFile(tmp / "here.txt", "x");
  std::string old = fs::current_path();
  // The search runs from inside tmp. The old directory is restored before the expectations are
  // checked.
  fs::current_path(tmp.path());
  TDirSearch search("", false, "*");
  TSearchRec rec;
  std::string first = search.NextMatch(rec);
  std::string second = search.NextMatch(rec);
  fs::current_path(old);
  // Results from an empty start carry no directory prefix, and the second call must report the
  // end.
  EXPECT_EQ(first, "here.txt");
  EXPECT_EQ(second, "");
}

}  // namespace
