// SPDX-License-Identifier: MIT
// Symbolic links: stored as link entries with --symlinks (as `zip -y`
// does), followed by default; on extraction made only when their target
// stays inside the destination, and never written through by a later entry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/cli.h"
#include "tests/support/tempdir.h"
#include "zip/read/extract_links.h"
#include "zip/zorazi.h"

namespace tarvex {
namespace {

using testing::Capture;
using testing::CliStatus;
using testing::HaveTool;
using testing::Quote;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

std::string LinkAt(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string("(no link)") : std::string(buf, static_cast<size_t>(n));
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(LinkTargets, InsideOrOutsideTheDestination) {
  TempDir dir;
  fs::create_directories(dir / "d/real");
  fs::create_symlink("/tmp", dir / "d/old");  // a link that was there before the run
  const std::string root = dir / "d/";
  struct Case {
    const char* linkDir;
    const char* target;
    bool inside;
  } cases[] = {
      {"", "a.txt", true},
      {"sub/", "../a.txt", true},
      {"sub/deeper/", "../../real/x", true},
      {"", "../a.txt", false},
      {"sub/", "../../a.txt", false},
      {"", "/etc/passwd", false},
      {"", "", false},
      {"", "real/../../x", false},  // ".." after a step down: the step may be a link
      {"", "./real/./x", true},
      {"", "old/x", false},  // through a link that was there before
      {"", "made/x", true},  // through a link this run made (checked itself)
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinkTargetStaysInside(root, c.linkDir, c.target, {"made"}), c.inside)
        << c.linkDir << " -> " << c.target;
}

// The tree of the peer tests: a link inside the tree and one leading out.
void MakeLinkTree(const TempDir& dir) {
  WriteFile(dir / "tree/a.txt", "alpha\n");
  WriteFile(dir / "tree/sub/b.txt", "beta\n");
  fs::create_symlink("a.txt", dir / "tree/in.lnk");
  fs::create_symlink("../a.txt", dir / "tree/sub/up.lnk");
  fs::create_symlink("/etc/hostname", dir / "tree/out.lnk");
  fs::create_symlink("sub", dir / "tree/dir.lnk");
}

TEST(Links, StoredAsLinksAndRestoredByThePeers) {
  TempDir dir;
  MakeLinkTree(dir);
  ASSERT_EQ(RunCli("add out.zip tree -r --symlinks", dir.path()).status, 0);
  // 7-Zip makes the links too, but refuses "../" targets and re-roots
  // absolute ones under the destination: its own policy, so only the plain
  // links are compared for it.
  struct Tool {
    const char* name;
    const char* pattern;
    bool allLinks;
  } tools[] = {{"unzip", "unzip -q -d %D %A", true},
               {"7z", "7z x -snl -y -o%D %A >/dev/null", false},
               {"bsdtar", "mkdir -p %D && bsdtar -xf %A -C %D", true}};
  for (const Tool& t : tools) {
    if (!HaveTool(t.name)) continue;
    std::string dest = dir / (std::string("x-") + t.name);
    std::string command = t.pattern;
    for (size_t p; (p = command.find("%D")) != std::string::npos;)
      command.replace(p, 2, Quote(dest));
    command.replace(command.find("%A"), 2, Quote(dir / "out.zip"));
    int status = testing::Run(command);
    if (t.allLinks) {
      EXPECT_EQ(status, 0) << t.name;
    }
    EXPECT_EQ(LinkAt(dest + "/tree/in.lnk"), "a.txt") << t.name;
    EXPECT_EQ(LinkAt(dest + "/tree/dir.lnk"), "sub") << t.name;
    EXPECT_EQ(ReadFile(dest + "/tree/sub/b.txt"), "beta\n") << t.name;
    if (!t.allLinks) continue;
    EXPECT_EQ(LinkAt(dest + "/tree/sub/up.lnk"), "../a.txt") << t.name;
    EXPECT_EQ(LinkAt(dest + "/tree/out.lnk"), "/etc/hostname") << t.name;
  }
}

// Our own extraction, of our archive and of Info-ZIP's `zip -y`: the links
// that stay inside are made, the one leading out is skipped and said so.
TEST(Links, OnlyLinksThatStayInsideAreMade) {
  TempDir dir;
  MakeLinkTree(dir);
  ASSERT_EQ(RunCli("add ours.zip tree -r --symlinks", dir.path()).status, 0);
  std::vector<std::string> archives = {"ours.zip"};
  if (HaveTool("zip")) {
    ASSERT_EQ(testing::Run("cd " + Quote(dir.path()) + " && zip -qry infozip.zip tree"), 0);
    archives.push_back("infozip.zip");
  }
  for (const std::string& archive : archives) {
    std::string out;
    const std::string dest = "x-" + archive;
    EXPECT_EQ(CliStatus("extract -d " + dest + " " + archive, out, dir.path()), 1) << out;
    EXPECT_NE(out.find("link to /etc/hostname leads outside the destination"), std::string::npos)
        << out;
    EXPECT_EQ(LinkAt(dir / dest + "/tree/in.lnk"), "a.txt") << archive;
    EXPECT_EQ(LinkAt(dir / dest + "/tree/sub/up.lnk"), "../a.txt") << archive;
    EXPECT_EQ(LinkAt(dir / dest + "/tree/dir.lnk"), "sub") << archive;
    EXPECT_FALSE(Exists(dir / dest + "/tree/out.lnk")) << archive;
    EXPECT_EQ(ReadFile(dir / dest + "/tree/in.lnk"), "alpha\n") << archive;
  }
}

// Without --symlinks a link is followed, as zip does without -y.
TEST(Links, FollowedByDefault) {
  TempDir dir;
  MakeLinkTree(dir);
  ASSERT_EQ(RunCli("add out.zip tree/in.lnk tree/dir.lnk -r", dir.path()).status, 0);
  EXPECT_EQ(Capture("unzip -p " + Quote(dir / "out.zip") + " tree/in.lnk"), "alpha\n");
  EXPECT_EQ(Capture("unzip -p " + Quote(dir / "out.zip") + " tree/dir.lnk/b.txt"), "beta\n");
}

// An archive whose link "d -> sub" is followed by an entry "d/x.txt": the
// entry would be written through the link the same run made; it is
// skipped. A link "up -> .." would let "up/escaped.txt" out; it is never made.
TEST(Links, LaterEntriesAreNeverWrittenThroughLinks) {
  TempDir dir;
  const char* script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, target in (('d', 'sub'), ('up', '..')):
        i = zipfile.ZipInfo(name)
        i.create_system = 3
        i.external_attr = (0o120777 << 16)
        z.writestr(i, target)
    z.writestr('sub/keep.txt', 'keep')
    z.writestr('d/x.txt', 'through the link')
    z.writestr('up/escaped.txt', 'out')
)PY";
  WriteFile(dir / "make.py", script);
  ASSERT_EQ(testing::Run("python3 " + Quote(dir / "make.py") + " " + Quote(dir / "evil.zip")), 0);
  std::string out;
  EXPECT_EQ(CliStatus("extract -d dest/inner evil.zip", out, dir.path()), 1) << out;
  EXPECT_EQ(LinkAt(dir / "dest/inner/d"), "sub");
  EXPECT_EQ(LinkAt(dir / "dest/inner/up"), "(no link)");
  EXPECT_FALSE(Exists(dir / "dest/inner/sub/x.txt")) << out;
  EXPECT_FALSE(Exists(dir / "dest/escaped.txt"));
  EXPECT_NE(out.find("link to .. leads outside the destination"), std::string::npos) << out;
  EXPECT_NE(out.find("skipped dest/inner/d/x.txt"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir / "dest/inner/sub/keep.txt"), "keep");
}

TEST(Links, SetIdAndStickyBitsAreNeverRestored) {
  TempDir dir;
  const char* script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, mode in (('suid', 0o104755), ('sgid', 0o102755), ('sticky', 0o101755)):
        i = zipfile.ZipInfo(name)
        i.create_system = 3
        i.external_attr = mode << 16
        z.writestr(i, 'x')
)PY";
  WriteFile(dir / "make.py", script);
  ASSERT_EQ(testing::Run("python3 " + Quote(dir / "make.py") + " " + Quote(dir / "ids.zip")), 0);
  ASSERT_EQ(RunCli("extract -d out ids.zip", dir.path()).status, 0);
  for (const char* name : {"suid", "sgid", "sticky"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/" + std::string(name)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << name;
  }
}

}  // namespace
}  // namespace tarvex
