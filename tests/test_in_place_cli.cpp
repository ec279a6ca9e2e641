// SPDX-License-Identifier: MIT
// An archive the user may write in a folder the user may not: the new
// archive cannot be renamed over it. Copying the new archive over the old
// one in place is refused unless asked for with --in-place: a full disk
// during that copy would leave the archive half overwritten. With
// --in-place the new archive is kept until the copy has been read back, and
// every failure says where it is, never that the archive was "left as it
// was" with the complete new archive deleted.
//
// The runs go as an unprivileged user (root may write in every folder);
// where that or a small file system is not to be had, the tests skip.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/cli.h"
#include "tests/support/small_disk.h"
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
using testing::SmallDisk;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A folder tree for the user nobody: ro/ is root's (nobody may not write in
// it) and holds a.zip, which nobody owns; tmp/ is nobody's TMPDIR.
class FolderNotWritable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    if (!testing::HaveTool("setpriv")) GTEST_SKIP() << "setpriv(1) missing";
    ::chmod(dir_.path().c_str(), 0755);
    fs::create_directories(dir_ / "ro");
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "src");
    ::chmod((dir_ / "tmp").c_str(), 0777);
    if (AsNobody("--help").status != 0) GTEST_SKIP() << "the user nobody cannot run tarvex-cli";
  }

  // A mounted small file system at ro/ instead of the plain folder.
  bool MountSmall(const char* size) {
    small_ = std::make_unique<SmallDisk>(dir_ / "ro", std::string("size=") + size + ",mode=0755");
    return small_->Mounted();
  }

  // Makes ro/a.zip (as root) from the files under src/ and gives it to nobody.
  void MakeArchive(const std::string& files) {
    ASSERT_EQ(Root("add ro/a.zip " + files).status, 0);
    ASSERT_EQ(::chown(Path("ro/a.zip").c_str(), kNobody, kNobody), 0);
  }

  CliResult Root(const std::string& args) { return Run("", args); }
  CliResult AsNobody(const std::string& args) {
    return Run("setpriv --reuid=65534 --regid=65534 --clear-groups ", args);
  }

  std::string Path(const std::string& rel) const { return dir_ / rel; }
  std::string Listing(const std::string& rel) const {
    return Capture("unzip -Z1 " + Quote(Path(rel)) + " | sort | tr '\\n' ' '");
  }
  bool Sound(const std::string& path) const {
    return testing::Run("unzip -tqq " + Quote(path) + " >/dev/null 2>&1") == 0 &&
           testing::Run(Quote(kCli) + " test " + Quote(path) + " >/dev/null 2>&1") == 0;
  }

  TempDir dir_;

 private:
  CliResult Run(const std::string& prefix, const std::string& args) {
    return RunCli(args, dir_.path(), prefix + "env TMPDIR=" + Quote(dir_ / "tmp") + " ");
  }
  std::unique_ptr<SmallDisk> small_;
};

// Each command that rewrites an existing archive.
struct RewriteCase {
  const char* name;
  std::string args;     // run in the tree, ro/a.zip holding one.txt and two.txt
  std::string listing;  // of the file written, after the run
  std::string written;  // that file
};

class RewriteInUnwritableFolder : public FolderNotWritable,
                                  public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteInUnwritableFolder, IsRefusedWithoutInPlaceAndLeavesTheArchive) {
  WriteFile(Path("src/one.txt"), "one\n");
  WriteFile(Path("src/two.txt"), std::string(5000, 't'));
  WriteFile(Path("src/three.txt"), "three\n");
  MakeArchive("src/one.txt src/two.txt");
  ASSERT_EQ(Root("add ro/r.zip src/one.txt").status, 0);
  ASSERT_EQ(::chown(Path("ro/r.zip").c_str(), kNobody, kNobody), 0);
  const std::string before = ReadFile(Path(GetParam().written));
  CliResult r = AsNobody(GetParam().args);
  EXPECT_EQ(r.status, 15) << r.out;
  EXPECT_NE(r.out.find("Cannot write in the folder of " + Path(GetParam().written)),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("was not changed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--in-place"), std::string::npos) << r.out;
  EXPECT_TRUE(ReadFile(Path(GetParam().written)) == before);
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_P(RewriteInUnwritableFolder, WithInPlaceIsDoneAndLeavesNothingBehind) {
  WriteFile(Path("src/one.txt"), "one\n");
  WriteFile(Path("src/two.txt"), std::string(5000, 't'));
  WriteFile(Path("src/three.txt"), "three\n");
  MakeArchive("src/one.txt src/two.txt");
  ASSERT_EQ(Root("add ro/r.zip src/one.txt").status, 0);
  ASSERT_EQ(::chown(Path("ro/r.zip").c_str(), kNobody, kNobody), 0);
  struct stat before {};
  ASSERT_EQ(::stat(Path(GetParam().written).c_str(), &before), 0);
  CliResult r = AsNobody(GetParam().args + " --in-place");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Listing(GetParam().written), GetParam().listing);
  EXPECT_TRUE(Sound(Path(GetParam().written)));
  struct stat after {};
  ASSERT_EQ(::stat(Path(GetParam().written).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, kNobody);
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
  EXPECT_EQ(testing::WriterFiles(Path("ro")), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, RewriteInUnwritableFolder,
                         ::testing::Values(RewriteCase{"Add", "add ro/a.zip src/three.txt",
                                                       "src/one.txt src/three.txt src/two.txt ",
                                                       "ro/a.zip"},
                                           RewriteCase{"Delete", "delete ro/a.zip src/one.txt",
                                                       "src/two.txt ", "ro/a.zip"},
                                           RewriteCase{"Repair", "repair ro/a.zip ro/r.zip",
                                                       "src/one.txt src/two.txt ", "ro/r.zip"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The disk fills up while the new archive is copied over the old one.
TEST_F(FolderNotWritable, FullDiskInPlaceKeepsTheNewArchiveAndSaysWhere) {
  if (!MountSmall("256k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteFile(Path("src/small.txt"), "small\n");
  ASSERT_EQ(testing::Run("head -c 150000 /dev/urandom >" + Quote(Path("src/old.bin")) +
                         " && head -c 200000 /dev/urandom >" + Quote(Path("src/noise.bin"))),
            0);
  MakeArchive("src/small.txt src/old.bin");
  const std::string before = ReadFile(Path("ro/a.zip"));
  CliResult r = AsNobody("add ro/a.zip src/noise.bin -l 0 --in-place");
  EXPECT_EQ(r.status, 14) << r.out;
  std::smatch kept;
  ASSERT_TRUE(std::regex_search(r.out, kept, std::regex("was kept as (\\S+)"))) << r.out;
  EXPECT_EQ(fs::path(kept[1].str()).parent_path(), fs::path(Path("tmp")));
  EXPECT_TRUE(Sound(kept[1].str())) << kept[1].str();
  EXPECT_EQ(Capture("unzip -Z1 " + Quote(kept[1].str()) + " | sort | tr '\\n' ' '"),
            "src/noise.bin src/old.bin src/small.txt ");
  // The room was missing before a byte was overwritten: the archive is whole.
  EXPECT_NE(r.out.find("left as it was"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("may be damaged"), std::string::npos) << r.out;
  EXPECT_TRUE(ReadFile(Path("ro/a.zip")) == before);
  EXPECT_TRUE(Sound(Path("ro/a.zip")));
  // The kept archive is the user's now: a later run leaves it alone.
  ASSERT_EQ(AsNobody("delete ro/a.zip src/small.txt --in-place").status, 0);
  EXPECT_TRUE(fs::exists(kept[1].str()));
}

}  // namespace
}  // namespace tarvex
